#pragma once
// The platform's formatting and conversion routines, locale passed explicitly with the
// session default as the fallback.
#include "FormatSettings.h"
#include "TDateTime.h"

#include <QString>
#include <cstdint>

namespace zelvar::util {

// Number patterns: "0" and "#" digit placeholders, "." decimal point, "," thousands
// separator, up to three sections separated by ";", quoted literals, "E+"/"E-" exponents.
// Rounds half away from zero on the shown decimal digits.
QString FormatFloat(const QString& format, long double value, const TFormatSettings& fs = FormatSettings());

// General form, 15 significant digits; exponent form for very large or small values.
QString FloatToStr(long double value, const TFormatSettings& fs = FormatSettings());

// Text to number under the decimal separator; raises EConvertError ("'x' is not a valid
// floating point value").
long double StrToFloat(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToFloat(const QString& text, long double& value, const TFormatSettings& fs = FormatSettings());

// Strict integer conversion: raises EConvertError ("'x' is not a valid integer value").
int32_t StrToInt(const QString& text);
bool TryStrToInt(const QString& text, int32_t& value);
int64_t StrToInt64(const QString& text);
bool TryStrToInt64(const QString& text, int64_t& value);
QString IntToStr(int64_t value);

// Date-time patterns: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz am/pm a/p
// ampm, "/" and ":" as the locale's separators, c, t, tt, quoted literal text.
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs = FormatSettings());

// Text to date under the short date format; raises EConvertError ("'x' is not a valid date").
TDateTime StrToDate(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& fs = FormatSettings());
TDateTime StrToDateTime(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& fs = FormatSettings());

// Trim as the platform does: blanks and control characters (<= U+0020) at both ends.
QString Trim(const QString& text);
QString TrimLeft(const QString& text);
QString TrimRight(const QString& text);
// Upper/lower case of the ASCII letters only.
QString UpperCaseAscii(const QString& text);
QString LowerCaseAscii(const QString& text);

}  // namespace zelvar::util
