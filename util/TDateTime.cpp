#include "util/TDateTime.h"

#include "util/Exceptions.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>

namespace zelvar::util {
namespace {

constexpr int32_t UnixEpochSerial = 25569;  // 1 January 1970

// Days since 1 January 1970 of a proleptic Gregorian date (eras of 400 years).
constexpr int32_t DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;                                    // [0, 399]
    const int doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // [0, 365]
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // [0, 146096]
    return era * 146097 + doe - 719468;
}

constexpr void CivilFromDays(int32_t z, int& y, int& m, int& d) {
    z += 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;                                       // [0, 146096]
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
    const int mp = (5 * doy + 2) / 153;                                     // [0, 11]
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

static_assert(DaysFromCivil(1899, 12, 30) + UnixEpochSerial == 0);
static_assert(DaysFromCivil(9999, 12, 31) + UnixEpochSerial == MaxDateSerial);
static_assert(DaysFromCivil(1, 1, 1) + UnixEpochSerial == MinDateSerial);

}  // namespace

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return (month == 2 && IsLeapYear(year)) ? 29 : Days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    result = TDateTime(DaysFromCivil(year, month, day) + UnixEpochSerial);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime result;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return result;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    const int32_t ms = ((hour * 60 + minute) * 60 + second) * 1000 + msec;
    result = TDateTime(static_cast<double>(ms) / MSecsPerDay);
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime result;
    if (!TryEncodeTime(hour, minute, second, msec, result))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return result;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
    const double day = std::trunc(date.Value);
    const double fraction = std::fabs(time.Value - std::trunc(time.Value));
    return TDateTime(day < 0 ? day - fraction : day + fraction);
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec, TDateTime& result) {
    TDateTime date, time;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, msec, time)) return false;
    result = ComposeDateTime(date, time);
    return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    const TDateTime date = EncodeDate(year, month, day);
    return ComposeDateTime(date, EncodeTime(hour, minute, second, msec));
}

bool SplitDateTime(TDateTime value, int32_t& daySerial, int32_t& msecOfDay) {
    daySerial = 0;
    msecOfDay = 0;
    const double v = value.Value;
    if (!(v > MinDateSerial - 1.0 && v < MaxDateSerial + 1.0)) return false;                // NaN too
    auto day = static_cast<int32_t>(v);                                                     // toward zero
    const long double scaled = static_cast<long double>(std::fabs(v - day)) * MSecsPerDay;  // fraction exact
    auto ms = static_cast<int32_t>(scaled);
    const long double rest = scaled - ms;
    if (rest > 0.5L || (rest == 0.5L && (ms & 1) != 0)) ++ms;  // ties to even
    if (ms >= MSecsPerDay) {
        if (day < MaxDateSerial) {
            ++day;
            ms = 0;
        } else {
            ms = MSecsPerDay - 1;
        }
    }
    daySerial = day;
    msecOfDay = ms;
    return true;
}

void DecodeDateTime(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& hour, uint16_t& minute,
                    uint16_t& second, uint16_t& msec) {
    int32_t serial, ms;
    const bool valid = SplitDateTime(value, serial, ms);
    if (valid) {
        int y, m, d;
        CivilFromDays(serial - UnixEpochSerial, y, m, d);
        year = static_cast<uint16_t>(y);
        month = static_cast<uint16_t>(m);
        day = static_cast<uint16_t>(d);
    } else {
        year = month = day = 0;
    }
    hour = static_cast<uint16_t>(ms / 3600000);
    minute = static_cast<uint16_t>(ms / 60000 % 60);
    second = static_cast<uint16_t>(ms / 1000 % 60);
    msec = static_cast<uint16_t>(ms % 1000);
}

void DecodeDate(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day) {
    uint16_t h, n, s, z;
    DecodeDateTime(value, year, month, day, h, n, s, z);
}

void DecodeTime(TDateTime value, uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& msec) {
    uint16_t y, m, d;
    DecodeDateTime(value, y, m, d, hour, minute, second, msec);
}

int DayOfWeek(TDateTime value) {
    int32_t serial, ms;
    if (!SplitDateTime(value, serial, ms)) return 0;
    // Serial 1 (31 December 1899) was a Sunday.
    return ((serial - 1) % 7 + 7) % 7 + 1;
}

TDateTime DateOf(TDateTime value) {
    return TDateTime(std::trunc(value.Value));
}

TDateTime TimeOf(TDateTime value) {
    return TDateTime(std::fabs(value.Value - std::trunc(value.Value)));
}

TDateTime FromQDate(const QDate& value) {
    if (!value.isValid()) return TDateTime();
    TDateTime result;
    TryEncodeDate(value.year(), value.month(), value.day(), result);
    return result;
}

TDateTime FromQDateTime(const QDateTime& value) {
    if (!value.isValid()) return TDateTime();
    const QDateTime local = value.toLocalTime();
    const QTime t = local.time();
    TDateTime time;
    TryEncodeTime(t.hour(), t.minute(), t.second(), t.msec(), time);
    return ComposeDateTime(FromQDate(local.date()), time);
}

QDate ToQDate(TDateTime value) {
    uint16_t y, m, d;
    DecodeDate(value, y, m, d);
    if (y == 0) return QDate();
    return QDate(y, m, d);
}

QDateTime ToQDateTime(TDateTime value) {
    uint16_t y, m, d, h, n, s, z;
    DecodeDateTime(value, y, m, d, h, n, s, z);
    if (y == 0) return QDateTime();
    return QDateTime(QDate(y, m, d), QTime(h, n, s, z));
}

TDateTime Now() {
    return FromQDateTime(QDateTime::currentDateTime());
}

TDateTime Today() {
    return FromQDate(QDate::currentDate());
}

}  // namespace zelvar::util
