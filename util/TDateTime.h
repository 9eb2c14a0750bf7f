#pragma once
// Days since 30 December 1899 in the integer part, the time of day as the fraction.
#include <QString>
#include <QStringView>
#include <cstdint>

class QDate;
class QDateTime;

namespace zelvar::util {

struct TDateTime {
    double Value = 0.0;

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double value) : Value(value) {}
    constexpr operator double() const { return Value; }
};

// Serials of the supported range: 1 January 0001 and 31 December 9999.
inline constexpr int32_t MinDateSerial = -693593;
inline constexpr int32_t MaxDateSerial = 2958465;
inline constexpr int32_t MSecsPerDay = 86400000;

// Strict encoding: invalid parts raise EConvertError; years 1 to 9999.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec, TDateTime& result);

// Joins a date and a time of day; before 30 December 1899 the time is subtracted,
// because there the fraction counts away from zero (-1.25 is 29 Dec 1899 06:00).
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// Negative values decode as the platform does: the date from the truncated value,
// the time of day from the absolute fraction, round(abs(frac) * 86400000) ms with
// ties to even. A fraction that rounds up to a whole day is carried: the result is
// 00:00:00.000 of the next calendar day, except on 31 December 9999, which has no
// next day and stays at 23:59:59.999. Values outside 0001..9999 (and NaN) decode to
// zero parts.
void DecodeDate(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day);
void DecodeTime(TDateTime value, uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& msec);
void DecodeDateTime(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& hour, uint16_t& minute,
                    uint16_t& second, uint16_t& msec);

// The calendar day serial and the millisecond of the day that the decoders above use.
// False for values outside the supported range.
bool SplitDateTime(TDateTime value, int32_t& daySerial, int32_t& msecOfDay);

// 1 = Sunday .. 7 = Saturday, as the platform counts; 0 outside the supported range.
int DayOfWeek(TDateTime value);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12

TDateTime Now();    // local date and time
TDateTime Today();  // local date at midnight

TDateTime DateOf(TDateTime value);  // time of day dropped (truncated toward zero)
TDateTime TimeOf(TDateTime value);  // date part dropped; always the positive time of day

// The one text form of date-times that goes to and comes from databases: 'yyyy-MM-dd',
// 'hh:mm:ss[.zzz]' and 'yyyy-MM-dd hh:mm:ss[.zzz]', the milliseconds only when not zero.
// Built from SplitDateTime, so a value reads the same here as in DecodeDateTime and
// FormatDateTime (half a millisecond to even, no day after 31 December 9999). Empty text
// outside the supported range.
QString IsoDateText(TDateTime value);
QString IsoTimeText(TDateTime value);
QString IsoDateTimeText(TDateTime value);
// 'yyyy-MM-dd', optionally followed by ' ' or 'T' and 'hh:mm[:ss[.fraction]]' (digits past
// the milliseconds are dropped); false for anything else, including dates that do not exist.
bool TryParseIsoDateTime(QStringView text, TDateTime& value);

// Conversions to and from Qt's types (local time, milliseconds). An invalid Qt value
// gives 0; a value outside the supported range gives an invalid Qt value.
TDateTime FromQDateTime(const QDateTime& value);
TDateTime FromQDate(const QDate& value);
QDateTime ToQDateTime(TDateTime value);
QDate ToQDate(TDateTime value);

}  // namespace zelvar::util
