/*
 * Builds day serials with a time fraction from calendar parts, takes them apart again, and
 * converts them to and from ISO text and Qt values. Encoding checks the parts, then goes through
 * DaysFromCivil and ComposeDateTime. Decoding goes through SplitDateTime, which checks the range
 * and rounds the fraction to milliseconds; the decoders, the ISO texts and DayOfWeek all rely on
 * it, so they agree on values close to midnight. DateOf and TimeOf work on the raw double instead.
 */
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
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to get the floor.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;                                    // [0, 399]
    // (153 * month + 2) / 5 gives the days before a month counted from March: 0 for March, 31 for
    // April, 61 for May.
    const int doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // [0, 365]
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // [0, 146096]
    // The last term moves day 0 from 1 March of year 0 to 1 January 1970. For 1 March 2000, era is
    // 5 and doe is 0, giving 5 * 146097 - 719468 = 11017.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, step by step; a change to one must be matched in the other.
constexpr void CivilFromDays(int32_t z, int& y, int& m, int& d) {
    z += 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;                                       // [0, 146096]
    // Takes out the leap days so that 365 divides evenly into years. The last term matters only on
    // day 146096, the final day of an era: without it the result would be 400 instead of 399.
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
    const int mp = (5 * doy + 2) / 153;                                     // [0, 11]
    d = doy - (153 * mp + 2) / 5 + 1;
    // Months 0 to 9 are March to December; 10 and 11 are January and February, which get their
    // year back on the next line.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

// Ties the calendar arithmetic to the serial's zero day and to both range limits at compile time.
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
    // The day is checked against the actual month, so 29 February passes for 2000 and fails for
    // 1900. On failure result is left untouched.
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
    // At most 86399999, which fits 32 bits and keeps the fraction below one day.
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
    // Day 0 takes the adding branch; serial -2 with 18:00 becomes -2.75.
    return TDateTime(day < 0 ? day - fraction : day + fraction);
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec, TDateTime& result) {
    TDateTime date, time;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, msec, time)) return false;
    result = ComposeDateTime(date, time);
    return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    // Encoded in its own statement so that the date's error is the one raised when both halves are
    // invalid.
    const TDateTime date = EncodeDate(year, month, day);
    return ComposeDateTime(date, EncodeTime(hour, minute, second, msec));
}

bool SplitDateTime(TDateTime value, int32_t& daySerial, int32_t& msecOfDay) {
    // Cleared first, so a refused value leaves zeros behind; DecodeDateTime counts on that for its
    // time parts.
    daySerial = 0;
    msecOfDay = 0;
    const double v = value.Value;
    // The bounds lie a full day beyond the end serials to leave room for the time: MinDateSerial -
    // 0.75 is 18:00 on 1 January 0001.
    if (!(v > MinDateSerial - 1.0 && v < MaxDateSerial + 1.0)) return false;                // NaN too
    auto day = static_cast<int32_t>(v);                                                     // toward zero
    const long double scaled = static_cast<long double>(std::fabs(v - day)) * MSecsPerDay;  // fraction exact
    auto ms = static_cast<int32_t>(scaled);
    const long double rest = scaled - ms;
    if (rest > 0.5L || (rest == 0.5L && (ms & 1) != 0)) ++ms;  // ties to even
    // The day goes up for negative values too, since their fraction also runs forward in the day:
    // -1.9999999999 rounds to 86400000 ms and becomes serial 0 at midnight.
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
        // Year 0 is never a real result, so ToQDate and ToQDateTime use it as the sign of an
        // invalid value.
        year = month = day = 0;
    }
    // For 21661005 ms the four parts are 6, 1, 1 and 5.
    hour = static_cast<uint16_t>(ms / 3600000);
    minute = static_cast<uint16_t>(ms / 60000 % 60);
    second = static_cast<uint16_t>(ms / 1000 % 60);
    msec = static_cast<uint16_t>(ms % 1000);
}

void DecodeDate(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day) {
    // The time is decoded as well because its rounding can move the date: 1.9999999999 gives 1
    // January 1900, the day of serial 2.
    uint16_t h, n, s, z;
    DecodeDateTime(value, year, month, day, h, n, s, z);
}

void DecodeTime(TDateTime value, uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& msec) {
    uint16_t y, m, d;
    DecodeDateTime(value, y, m, d, hour, minute, second, msec);
}

// Adding 7 after the first remainder keeps it from being negative: serial 0 gives (-1 + 7) % 7 + 1
// = 7, a Saturday.
int DayOfWeek(TDateTime value) {
    int32_t serial, ms;
    if (!SplitDateTime(value, serial, ms)) return 0;
    // Serial 1 (31 December 1899) was a Sunday.
    return ((serial - 1) % 7 + 7) % 7 + 1;
}

TDateTime DateOf(TDateTime value) {
    // No rounding to milliseconds here, so 1.9999999999 stays on serial 1 although DecodeDate
    // carries it to the next day.
    return TDateTime(std::trunc(value.Value));
}

TDateTime TimeOf(TDateTime value) {
    return TDateTime(std::fabs(value.Value - std::trunc(value.Value)));
}

TDateTime FromQDate(const QDate& value) {
    if (!value.isValid()) return TDateTime();
    TDateTime result;
    // The outcome can be ignored: for a year outside 1 to 9999, result keeps its initial 0.
    TryEncodeDate(value.year(), value.month(), value.day(), result);
    return result;
}

TDateTime FromQDateTime(const QDateTime& value) {
    if (!value.isValid()) return TDateTime();
    // Converted before the parts are read, because a value in UTC may fall on another local day.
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

namespace {

// Writes exactly width digits, zero-padded from the right: 7 in width 2 is "07". The value must
// not be negative, higher digits are dropped, and width must fit the buffer of 8.
void AppendDigits(QString& out, int value, int width) {
    char digits[8];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(QLatin1StringView(digits, width));
}

void AppendDate(QString& out, int32_t serial) {
    int y, m, d;
    CivilFromDays(serial - UnixEpochSerial, y, m, d);
    AppendDigits(out, y, 4);
    out.append(u'-');
    AppendDigits(out, m, 2);
    out.append(u'-');
    AppendDigits(out, d, 2);
}

void AppendTime(QString& out, int32_t ms) {
    AppendDigits(out, ms / 3600000, 2);
    out.append(u':');
    AppendDigits(out, ms / 60000 % 60, 2);
    out.append(u':');
    AppendDigits(out, ms / 1000 % 60, 2);
    if (ms % 1000 != 0) {
        out.append(u'.');
        AppendDigits(out, ms % 1000, 3);
    }
}

// Reads exactly count ASCII digits at pos; out is written only on success. The length check lets
// callers pass positions past the end.
bool Digits(QStringView t, qsizetype pos, int count, int& out) {
    if (pos + count > t.size()) return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = t[pos + i].unicode();
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    out = v;
    return true;
}

}  // namespace

QString IsoDateText(TDateTime value) {
    int32_t serial, ms;
    QString text;
    if (!SplitDateTime(value, serial, ms)) return text;
    text.reserve(10);
    AppendDate(text, serial);
    return text;
}

QString IsoTimeText(TDateTime value) {
    int32_t serial, ms;
    QString text;
    if (!SplitDateTime(value, serial, ms)) return text;
    text.reserve(12);
    AppendTime(text, ms);
    return text;
}

QString IsoDateTimeText(TDateTime value) {
    int32_t serial, ms;
    QString text;
    if (!SplitDateTime(value, serial, ms)) return text;
    // The longest form: 10 for the date, a space, and 12 for the time with milliseconds.
    text.reserve(23);
    AppendDate(text, serial);
    text.append(u' ');
    AppendTime(text, ms);
    return text;
}

bool TryParseIsoDateTime(QStringView text, TDateTime& value) {
    text = text.trimmed();
    int y = 0, mo = 0, d = 0;
    // The size test must come first, as it covers the fixed positions indexed after it.
    if (text.size() < 10 || !Digits(text, 0, 4, y) || text[4] != u'-' || !Digits(text, 5, 2, mo) || text[7] != u'-' ||
        !Digits(text, 8, 2, d))
        return false;
    int h = 0, mi = 0, s = 0, z = 0;
    if (text.size() > 10) {
        // A time needs at least hours and minutes, so 16 characters are required before position
        // 13 is read.
        if ((text[10] != u' ' && text[10] != u'T') || text.size() < 16 || !Digits(text, 11, 2, h) || text[13] != u':' ||
            !Digits(text, 14, 2, mi))
            return false;
        qsizetype pos = 16;
        if (pos < text.size() && text[pos] == u':') {
            if (!Digits(text, pos + 1, 2, s)) return false;
            pos += 3;
        }
        if (pos < text.size() && text[pos] == u'.') {
            ++pos;
            int digits = 0;
            while (pos < text.size() && text[pos].unicode() >= u'0' && text[pos].unicode() <= u'9') {
                // Later digits are consumed but not added, which truncates .1239 to 123 and keeps
                // z from overflowing on a long fraction.
                if (digits < 3) z = z * 10 + (text[pos].unicode() - u'0');
                ++digits;
                ++pos;
            }
            if (digits == 0) return false;
            // Scales a short fraction up to milliseconds: .5 becomes 500.
            for (int i = digits; i < 3; ++i) z *= 10;
        }
        // Anything left over, such as a time zone suffix, refuses the whole text.
        if (pos != text.size()) return false;
    }
    // Only the shape has been checked so far; hour 24 or 30 February is refused here, and value
    // then stays unchanged.
    return TryEncodeDateTime(y, mo, d, h, mi, s, z, value);
}

TDateTime Now() {
    return FromQDateTime(QDateTime::currentDateTime());
}

TDateTime Today() {
    return FromQDate(QDate::currentDate());
}

}  // namespace zelvar::util
