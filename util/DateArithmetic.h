#pragma once
// Moving dates by years, months, weeks or days (real and commercial calendar), moving a
// time of day, and the 30-day-month adjustments of the commercial calendar.
#include "util/TDateTime.h"

#include <QChar>
#include <cstdint>

namespace zelvar::util {

// Units (either case): 'A'/'Y' years, 'M' months, 'S' weeks, 'D' days. Year and month
// steps return midnight and clamp the day to the target month; week and day steps keep
// the time of day. pBoAjusteUnDia moves the date one day forward first.
TDateTime SumaAFecha(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia);

// As SumaAFecha; with pChTipoCalen == 'C' the day step also skips every 31st met in the span.
TDateTime SumaAFechaComerc(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia,
                           QChar pChTipoCalen);

// Units (either case): 'H', 'M', 'S', 'L' (milliseconds); any other letter adds nothing.
// The result is a time of day; leaving the day raises EConvertError.
TDateTime SumaATiempo(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDTiempo);

// A 31st becomes the 30th.
void ValidarLimFecCalComInic(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay);
// A 31st, and the last day of February, become the 30th.
void ValidarLimFecCalCom(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay);

}  // namespace zelvar::util
