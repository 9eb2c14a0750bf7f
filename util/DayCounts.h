#pragma once
// Days of a period, both ends included, in the real calendar ("A") or in the commercial
// calendar of twelve 30-day months ("C"). Only the first character of the kind counts;
// any other kind gives 0.
#include "util/Calendar.h"
#include "util/TDateTime.h"

#include <QString>
#include <cstdint>

namespace zelvar::util {

namespace detail {
int16_t DiasEntreOtherwise(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario);
}

// Real count without sign; commercial count with the end-of-February rules of DiasEntre.
// The commercial count of two whole days out of February is inline, as callers count
// periods by the million.
inline int16_t DiasEntre(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario) {
    const double from = pDTFechaIni.Value, to = pDTFechaFin.Value;
    if (!pStTipoDeCalentario.isEmpty() && pStTipoDeCalentario.front() == u'C' && from >= 0.0 && to >= 0.0 &&
        from < double(MaxDateSerial) && to < double(MaxDateSerial)) [[likely]] {
        const auto s = static_cast<int32_t>(from), e = static_cast<int32_t>(to);
        if (s == from && e == to) [[likely]] {
            uint16_t sy = 0, sm = 0, sd = 0, ey = 0, em = 0, ed = 0;
            detail::CivilFromSerial(s, sy, sm, sd);
            detail::CivilFromSerial(e, ey, em, ed);
            if (sm != 2 && em != 2) [[likely]]
                return static_cast<int16_t>((ey - sy) * 360 + (em - sm) * 30 + (ed < 30 ? ed : 30) -
                                            (sd < 30 ? sd : 30) + 1);
        }
    }
    return detail::DiasEntreOtherwise(pDTFechaIni, pDTFechaFin, pStTipoDeCalentario);
}
// Real count with sign; commercial count that keeps a February start day in the February case.
int16_t DiasEntreConsol(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario);

}  // namespace zelvar::util
