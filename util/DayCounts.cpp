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
    const detail::CivilDate c = detail::DecodeCivil(value);
    return {c.year, c.month, c.day};
}

// ValidarLimFecCalComInic and ValidarLimFecCalCom on one day, inline for the common count.
// Without branches where the day is any: only the end of a February needs its year.
constexpr int commercialStartDay(const DecodedDate& d) {
    return d.day < 30 ? d.day : 30;
}

constexpr int commercialEndDay(const DecodedDate& d) {
    if (d.month == 2 && d.day >= 28) [[unlikely]]
        return d.day == detail::DaysInMonthOf(d.year, 2) ? 30 : d.day;
    return d.day < 30 ? d.day : 30;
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

// The end counts as the last day of its February.
[[gnu::noinline]] int16_t februaryCount(DecodedDate s, DecodedDate e, StartRule rule) {
    ++e.day;
    if (rule == StartRule::DiasEntre)
        ValidarLimFecCalCom(s.year, s.month, s.day);
    else
        ValidarLimFecCalComInic(s.year, s.month, s.day);
    ValidarLimFecCalCom(e.year, e.month, e.day);
    return static_cast<int16_t>(commercialSpan(s, e));
}

inline int16_t commercialCount(TDateTime start, TDateTime end, StartRule rule) {
    const DecodedDate s = decode(start);
    const DecodedDate e = decode(end);
    if (s.month == 2 && e.month == 2) [[unlikely]] {
        if (isFebruaryCase(start, s, end, e)) return februaryCount(s, e, rule);
    }
    // Both rules agree here: a 31st becomes the 30th and a February start keeps its day.
    return static_cast<int16_t>((e.year - s.year) * 360 + (e.month - s.month) * 30 + commercialEndDay(e) -
                                commercialStartDay(s) + 1);
}

}  // namespace

int16_t detail::DiasEntreOtherwise(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario) {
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
