#include "util/DayCounts.h"

#include "util/Calendar.h"
#include "util/DateArithmetic.h"

#include <cmath>
#include <cstdlib>

namespace zelvar::util {

namespace {

constexpr int64_t msPerDay = 86'400'000;

enum class CalendarKind { Real, Commercial, Unknown };

CalendarKind kindOf(const QString& text) {
    if (text.isEmpty()) return CalendarKind::Unknown;
    if (text.front() == u'A') return CalendarKind::Real;
    if (text.front() == u'C') return CalendarKind::Commercial;
    return CalendarKind::Unknown;
}

// Moments are kept to the millisecond; rounding the difference there keeps a whole
// number of days whole (45001.1 - 45000.1 is a hair below 1 in binary).
int64_t elapsedMs(TDateTime from, TDateTime to) {
    return std::llround((to.Value - from.Value) * static_cast<double>(msPerDay));
}

struct DecodedDate {
    uint16_t year = 0, month = 0, day = 0;
};

DecodedDate decode(TDateTime value) {
    DecodedDate d;
    detail::DecodeDateParts(value, d.year, d.month, d.day);
    return d;
}

int commercialSpan(const DecodedDate& start, const DecodedDate& end) {
    return (end.year - start.year) * 360 + (end.month - start.month) * 30 + (end.day - start.day);
}

// Start on the last day of its February, end on the day before the last of its February.
bool isFebruaryCase(TDateTime start, const DecodedDate& s, TDateTime end, const DecodedDate& e) {
    return s.month == 2 && e.month == 2 && start.Value == UltimoDiaDelMes(start).Value &&
           end.Value + 1.0 == UltimoDiaDelMes(end).Value;
}

enum class StartRule { DiasEntre, Consol };

int16_t commercialCount(TDateTime start, TDateTime end, StartRule rule) {
    DecodedDate s = decode(start);
    DecodedDate e = decode(end);
    if (isFebruaryCase(start, s, end, e)) {
        ++e.day;
        if (rule == StartRule::DiasEntre)
            ValidarLimFecCalCom(s.year, s.month, s.day);
        else
            ValidarLimFecCalComInic(s.year, s.month, s.day);
        ValidarLimFecCalCom(e.year, e.month, e.day);
        return static_cast<int16_t>(commercialSpan(s, e));
    }
    // Both rules agree here: a 31st becomes the 30th and a February start keeps its day.
    ValidarLimFecCalComInic(s.year, s.month, s.day);
    ValidarLimFecCalCom(e.year, e.month, e.day);
    return static_cast<int16_t>(commercialSpan(s, e) + 1);
}

}  // namespace

int16_t DiasEntre(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario) {
    switch (kindOf(pStTipoDeCalentario)) {
        case CalendarKind::Real:
            return static_cast<int16_t>(std::llabs(elapsedMs(pDTFechaIni, pDTFechaFin)) / msPerDay + 1);
        case CalendarKind::Commercial:
            return commercialCount(pDTFechaIni, pDTFechaFin, StartRule::DiasEntre);
        case CalendarKind::Unknown:
            break;
    }
    return 0;
}

int16_t DiasEntreConsol(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario) {
    switch (kindOf(pStTipoDeCalentario)) {
        case CalendarKind::Real:
            // Integer division truncates toward zero, keeping the sign.
            return static_cast<int16_t>((elapsedMs(pDTFechaIni, pDTFechaFin) + msPerDay) / msPerDay);
        case CalendarKind::Commercial:
            return commercialCount(pDTFechaIni, pDTFechaFin, StartRule::Consol);
        case CalendarKind::Unknown:
            break;
    }
    return 0;
}

}  // namespace zelvar::util
