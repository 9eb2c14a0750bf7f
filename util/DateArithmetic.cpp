#include "util/DateArithmetic.h"

#include "util/Calendar.h"
#include "util/Exceptions.h"

#include <cmath>

namespace zelvar::util {

namespace {

constexpr int64_t msPerSecond = 1000;
constexpr int64_t msPerMinute = 60 * msPerSecond;
constexpr int64_t msPerHour = 60 * msPerMinute;

QChar upperAscii(QChar c) {
    return c >= u'a' && c <= u'z' ? QChar(c.unicode() - (u'a' - u'A')) : c;
}

[[noreturn]] void throwInvalidUnit() {
    throw Exception(QStringLiteral("Unidad de Tiempo inválida para la función SumaAFecha"));
}

TDateTime addYearsOrMonths(int years, int months, TDateTime date) {
    const detail::CivilDate d = detail::DecodeCivil(date);
    int year = d.year + years, month = d.month + months, day = d.day;
    detail::NormalizeLenient(year, month, day);
    // Rolled and clamped, a decoded date of years 1 to 9999 is valid; any other raises in
    // EncodeDate (an undecodable value gives day 0).
    if (year >= 1 && year <= 9999 && day >= 1) [[likely]]
        return TDateTime(detail::SerialFromCivil(unsigned(year), unsigned(month), unsigned(day)));
    return EncodeDate(year, month, day);
}

// The 31sts among date, date + 1, ..., date + days.
int count31sts(TDateTime date, int days) {
    int count = 0;
    // Both ends of the span are included, so a start date that is itself a 31st counts.
    for (int step = 0; step <= days; ++step) {
        if (Day(TDateTime(date + step)) == 31) ++count;
    }
    return count;
}

}  // namespace

TDateTime SumaAFecha(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia) {
    // The extra day is added before the unit step, and the order matters: 31 January 2023 plus one
    // month gives 1 March with the adjustment and 28 February without it.
    const TDateTime date = pBoAjusteUnDia ? TDateTime(pTDFecha + 1.0) : pTDFecha;
    switch (upperAscii(pChUnidad).unicode()) {
        case u'A':
        case u'Y':
            return addYearsOrMonths(pSmCantidad, 0, date);
        case u'M':
            return addYearsOrMonths(0, pSmCantidad, date);
        case u'S':
            return TDateTime(date + 7.0 * pSmCantidad);
        case u'D':
            return TDateTime(date + pSmCantidad);
        default:
            throwInvalidUnit();
    }
}

TDateTime SumaAFechaComerc(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia,
                           QChar pChTipoCalen) {
    // The unit letter is accepted in either case, but the calendar type only as an upper-case 'C'.
    if (pChTipoCalen != u'C' || upperAscii(pChUnidad) != u'D')
        return SumaAFecha(pSmCantidad, pChUnidad, pTDFecha, pBoAjusteUnDia);
    // From 30 January, 2 days scan the 30th, the 31st and 1 February; the one 31st found adds a
    // day, and the result is 2 February.
    const TDateTime date = pBoAjusteUnDia ? TDateTime(pTDFecha + 1.0) : pTDFecha;
    // Only the first span is scanned: the days added for the skipped 31sts are not.
    return TDateTime(date + pSmCantidad + count31sts(date, pSmCantidad));
}

TDateTime SumaATiempo(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDTiempo) {
    uint16_t hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(pTDTiempo, hour, minute, second, msec);
    // Working in one total makes carries automatic: 1:30 is 5400000 ms, and 45 minutes more give
    // 8100000, which splits into 2 hours and 900000 ms, or 2:15.
    int64_t total = hour * msPerHour + minute * msPerMinute + second * msPerSecond + msec;
    switch (upperAscii(pChUnidad).unicode()) {
        case u'H':
            total += pSmCantidad * msPerHour;
            break;
        case u'M':
            total += pSmCantidad * msPerMinute;
            break;
        case u'S':
            total += pSmCantidad * msPerSecond;
            break;
        case u'L':
            total += pSmCantidad;
            break;
        default:
            break;
    }
    // A negative amount borrows from the larger fields; a result before midnight gives a
    // negative hour and after the day an hour of 24 or more, both rejected by EncodeTime.
    const int64_t hours = total >= 0 ? total / msPerHour : -1;
    const int64_t rest = total >= 0 ? total % msPerHour : 0;
    return EncodeTime(static_cast<int>(hours), static_cast<int>(rest / msPerMinute),
                      static_cast<int>(rest % msPerMinute / msPerSecond), static_cast<int>(rest % msPerSecond));
}

void ValidarLimFecCalComInic(uint16_t& /*pWoYear*/, uint16_t& /*pWoMonth*/, uint16_t& pWoDay) {
    if (pWoDay == 31) pWoDay = 30;
}

// The result can be 30 February, which is no real date, so these parts suit day counts and must
// not be passed to EncodeDate.
void ValidarLimFecCalCom(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay) {
    if (pWoMonth == 2) {
        // Only the true last day moves: in a leap year the 29th becomes 30 and the 28th stays.
        if (pWoDay == (EsBisiesto(pWoYear) ? 29 : 28)) pWoDay = 30;
    } else if (pWoDay == 31) {
        pWoDay = 30;
    }
}

}  // namespace zelvar::util
