#pragma once
// The platform's formatting and conversion routines, locale passed explicitly with the
// session default as the fallback.
#include "util/FormatSettings.h"
#include "util/TDateTime.h"

#include <QString>
#include <cstdint>

namespace zelvar::util {

// Number patterns: "0" and "#" digit placeholders, "." decimal point, "," thousands
// separator, up to three sections separated by ";", quoted literals, "E+"/"E-" exponents.
// The value is first read as its 18-significant-digit decimal form (rounded half away
// from zero), which is then rounded half away from zero to the shown digits: the double
// 129809.495 (129809.49499999999534...) shows ",0.00" as "129,809.49", the extended
// 129809.495 (129809.494999999999997...) as "129,809.50". Values of 1e18 and above under a
// pattern without exponent, NaN and infinities, and an empty pattern give the FloatToStr
// form ("1E20", "NAN", "INF", "-INF").
QString FormatFloat(const QString& format, long double value, const TFormatSettings& fs = FormatSettings());
// The same text appended to `target`, for writers that build a line piece by piece.
void AppendFormatFloat(QString& target, const QString& format, long double value,
                       const TFormatSettings& fs = FormatSettings());

// General form: 15 significant digits (half away from zero), no trailing zeros, so
// integral values print without decimals ("90"); exponent form ("1E20", "1.5E-5") when
// the decimal exponent is 15 or more or below -4. NaN and infinities: "NAN", "INF", "-INF".
QString FloatToStr(long double value, const TFormatSettings& fs = FormatSettings());
// The general form with another count of significant digits (1 to 64).
QString FormatGeneral(long double value, int precision, const TFormatSettings& fs = FormatSettings());

// Text to number under the decimal separator; raises EConvertError ("'x' is not a valid
// floating point value").
long double StrToFloat(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToFloat(const QString& text, long double& value, const TFormatSettings& fs = FormatSettings());
// The same syntax read straight into a double (one correct rounding, not two).
bool TryStrToDouble(const QString& text, double& value, const TFormatSettings& fs = FormatSettings());

// Strict integer conversion: blanks in front, an optional sign, then decimal digits or
// "$"/"0x" hexadecimal (read as the two's-complement bit pattern, so "$FFFFFFFF" is -1);
// anything else raises EConvertError ("'x' is not a valid integer value").
int32_t StrToInt(const QString& text);
bool TryStrToInt(const QString& text, int32_t& value);
int64_t StrToInt64(const QString& text);
bool TryStrToInt64(const QString& text, int64_t& value);
QString IntToStr(int64_t value);

// Date-time patterns: d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss
// z zzz am/pm a/p ampm c t tt, "/" and ":" as the locale's separators, quoted literal text.
// Case-insensitive; "m" after an hour means minutes; an am/pm marker later in the pattern
// puts the hours on the 12-hour clock. Any other character is copied.
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs = FormatSettings());

// Text to date; raises EConvertError ("'x' is not a valid date").
// Day, month and year in the order of the short date format, separated by the date
// separator (blanks allowed around it); two numbers mean day and month of this year; a
// year of one or two digits falls in the century window.
TDateTime StrToDate(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& fs = FormatSettings());
// A time: hours and minutes, optional seconds and milliseconds (after the decimal
// separator or "."), an optional AM/PM marker (fs.TimeAMString/TimePMString or "AM"/"PM").
// Raises EConvertError ("'x' is not a valid time").
TDateTime StrToTime(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& fs = FormatSettings());
// A date, a time, or a date followed by blanks and a time. Raises EConvertError
// ("'x' is not a valid date and time").
TDateTime StrToDateTime(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& fs = FormatSettings());

// A two-digit year in the window of `window` years before `currentYear` (0: this century).
int ExpandTwoDigitYear(int twoDigitYear, int window, int currentYear);

// The short date format, then the long time format when there is a time of day ("c").
QString DateTimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
QString DateToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
QString TimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());

namespace detail {
// FormatFloat always through the value's 18 digits, without the shorter way of patterns
// that show no fraction digits: what that way must give.
QString FormatFloatByDigits(const QString& format, long double value, const TFormatSettings& fs);
}  // namespace detail

// Trim as the platform does: blanks and control characters (<= U+0020) at both ends.
QString Trim(const QString& text);
QString TrimLeft(const QString& text);
QString TrimRight(const QString& text);
// Upper/lower case of the ASCII letters only.
QString UpperCaseAscii(const QString& text);
QString LowerCaseAscii(const QString& text);

}  // namespace zelvar::util
