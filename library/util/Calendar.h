#pragma once
// Calendar building blocks: tolerant date encoding, date parts, month and year boundaries,
// leap years, month names and date formatting.
#include "TDateTime.h"
#include "Variant.h"

#include <QChar>
#include <QString>
#include <cstdint>

namespace zelvar::util {

// Months outside 1 to 12 roll into the year; a day past the end of February or of a
// 30-day month (29-31, or exactly 31) is clamped. Any other invalid day raises
// EConvertError, as does a year outside 1 to 9999.
TDateTime EncodeDateC(int16_t pSmAno, int16_t pSmMes, int16_t pSmDia);

uint16_t Year(TDateTime pTDFecha);
uint16_t Month(TDateTime pTDFecha);  // [1, 12]
uint16_t Day(TDateTime pTDFecha);    // [1, 31]

// Each returns a date at midnight.
TDateTime EneroPrimero(TDateTime pDTFecha);
TDateTime DiciembreUltimo(TDateTime pDTFecha);
TDateTime PrimerDiaDelMes(TDateTime pDTFecha);
TDateTime UltimoDiaDelMes(TDateTime pDTFecha);

bool EsBisiesto(uint16_t Year);

// True when the value converts to a date; conversion failures give false, any other
// failure propagates.
bool EsFecha(const Variant& pVrFecha);

// Full upper-case name for pChTipo == 'C', the three-letter name otherwise; empty outside 1 to 12.
QString NombreMes(int16_t pSmMes, QChar pChTipo);

// The whole pattern is lowered (A to Z only) before formatting.
QString FormatearFecha(TDateTime pTDFecha, const QString& pStFormato);

namespace detail {
// EncodeDateC on plain ints, so that sums of years or months never wrap on the way in.
TDateTime EncodeDateLenient(int year, int month, int day);
// DecodeDate with a direct path for the common case (a date on or after 30 December 1899
// not within half a millisecond of the next midnight); same results.
void DecodeDateParts(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day);
}  // namespace detail

}  // namespace zelvar::util
