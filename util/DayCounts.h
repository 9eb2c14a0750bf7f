#pragma once
// Days of a period, both ends included, in the real calendar ("A") or in the commercial
// calendar of twelve 30-day months ("C"). Only the first character of the kind counts;
// any other kind gives 0.
#include "util/TDateTime.h"

#include <QString>
#include <cstdint>

namespace zelvar::util {

// Real count without sign; commercial count with the end-of-February rules of DiasEntre.
int16_t DiasEntre(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario);
// Real count with sign; commercial count that keeps a February start day in the February case.
int16_t DiasEntreConsol(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario);

}  // namespace zelvar::util
