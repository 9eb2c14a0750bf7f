#pragma once
// Days since 30 December 1899 in the integer part, the time of day as the fraction.
#include <QString>
#include <cstdint>

namespace zelvar::util {

struct TDateTime {
    double Value = 0.0;

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double value) : Value(value) {}
    constexpr operator double() const { return Value; }
};

// Strict encoding: invalid parts raise EConvertError; years 1 to 9999.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);

// Negative values decode as the platform does: the date from the truncated value,
// the time of day from the absolute fraction.
void DecodeDate(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day);
void DecodeTime(TDateTime value, uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& msec);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

TDateTime Now();    // local date and time
TDateTime Today();  // local date at midnight

TDateTime DateOf(TDateTime value);  // time of day dropped
TDateTime TimeOf(TDateTime value);  // date part dropped

// Conversions to and from Qt's types (local time, milliseconds).
TDateTime FromQDateTime(const class QDateTime& value);
TDateTime FromQDate(const class QDate& value);
class QDateTime ToQDateTime(TDateTime value);
class QDate ToQDate(TDateTime value);

}  // namespace zelvar::util
