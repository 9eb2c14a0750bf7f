#pragma once
// Five numbered stopwatches (1 to 5) shared by every caller in the module, and the
// elapsed-time text of two moments.
#include "util/TDateTime.h"

#include <QChar>
#include <QString>
#include <cstdint>

namespace zelvar::util {

// 'I' starts the stopwatch and returns the moment; 'R' returns the time since its start
// in days (a stopwatch never started reads the current moment itself).
TDateTime Cronometro(uint8_t pByCronometro, QChar pChAccion);
void IniciarCronometro(uint8_t pByCronometro);
TDateTime GetTiempoCronometro(uint8_t pByCronometro);

// "<d>D:<h>H:<m>M:<s>S." of the span, to the nearest millisecond, milliseconds dropped.
QString TimeEllapsed(TDateTime pDtHorInic, TDateTime pDtHorFina);

}  // namespace zelvar::util
