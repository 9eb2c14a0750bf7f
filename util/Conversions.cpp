// Text to number and back: the platform's strict readers.
#include "util/Exceptions.h"
#include "util/Format.h"
#include "util/PlatformDetail.h"

#include <locale.h>
#include <stdlib.h>
#include <QVarLengthArray>
#include <cmath>

namespace zelvar::util {
namespace {

using detail::IsAsciiDigit;

// Created on the first call and kept for the life of the process, so parsing a number does not
// build a locale each time.
locale_t CLocale() {
    // The process locale may use another decimal point; the reader must not depend on it.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

// Checks the float syntax and copies the number as ASCII with "." as the point.
bool ToAsciiNumber(const QString& text, const TFormatSettings& fs, QVarLengthArray<char, 64>& out) {
    const QChar* p = text.constData();
    // Everything up to the space character is trimmed at both ends, control characters included.
    qsizetype begin = 0, end = text.size();
    while (begin < end && p[begin].unicode() <= u' ') ++begin;
    while (end > begin && p[end - 1].unicode() <= u' ') --end;
    qsizetype i = begin;
    if (i < end && (p[i] == u'+' || p[i] == u'-')) out.append(static_cast<char>(p[i++].unicode()));
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." or a lone sign
    // fails.
    int digits = 0;
    while (i < end && IsAsciiDigit(p[i].unicode())) {
        out.append(static_cast<char>(p[i++].unicode()));
        ++digits;
    }
    // Only the separator from the settings is taken as the point. With a comma set, "1,5" is
    // copied as "1.5", while "1.5" stops at the dot and is refused at the end.
    if (i < end && p[i] == fs.DecimalSeparator) {
        out.append('.');
        ++i;
        while (i < end && IsAsciiDigit(p[i].unicode())) {
            out.append(static_cast<char>(p[i++].unicode()));
            ++digits;
        }
    }
    if (digits == 0) return false;
    if (i < end && (p[i] == u'e' || p[i] == u'E')) {
        out.append('e');
        ++i;
        if (i < end && (p[i] == u'+' || p[i] == u'-')) out.append(static_cast<char>(p[i++].unicode()));
        int exponentDigits = 0;
        while (i < end && IsAsciiDigit(p[i].unicode())) {
            out.append(static_cast<char>(p[i++].unicode()));
            ++exponentDigits;
        }
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
        if (exponentDigits == 0) return false;
    }
    out.append('\0');
    // Unread characters make the text invalid. Words such as "inf" and hexadecimal forms are
    // therefore stopped here or at the digit count and never reach the C library reader, which
    // would accept them.
    return i == end;
}

[[noreturn]] void ThrowInvalidInteger(const QString& text) {
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

// Blanks in front, sign, decimal digits or "$"/"0x" hexadecimal; `bits` is 32 or 64.
bool ParseInteger(const QString& text, int bits, int64_t& value) {
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && detail::IsBlank(p[i].unicode())) ++i;
    bool negative = false;
    if (i < n && (p[i] == u'+' || p[i] == u'-')) negative = p[i++] == u'-';
    bool hex = false;
    if (i < n && p[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && p[i] == u'0' && (p[i + 1] == u'x' || p[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // Nothing is left after the sign or prefix, so "", "-" and "$" all fail.
    if (i == n) return false;
    const uint64_t signBit = uint64_t(1) << (bits - 1);
    // The largest magnitude allowed. For 32 bits that is 2147483647, or 2147483648 after a minus;
    // hexadecimal may fill all the bits.
    const uint64_t limit =
        hex ? (bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1) : (negative ? signBit : signBit - 1);
    uint64_t magnitude = 0;
    // Runs to the very end of the text, so a trailing blank makes it invalid, unlike in the float
    // reader.
    for (; i < n; ++i) {
        const char16_t c = p[i].unicode();
        unsigned digit;
        if (IsAsciiDigit(c))
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        const unsigned base = hex ? 16 : 10;
        // Tests for overflow before multiplying. With limit 2147483647 and 214748364 read so far,
        // a 7 gives a bound of 214748364 and passes, but an 8 gives 214748363 and is refused.
        if (magnitude > (limit - digit) / base) return false;
        magnitude = magnitude * base + digit;
    }
    // Hexadecimal digits are a bit pattern, so the 32-bit sign is extended: "$FFFFFFFF" becomes
    // -1.
    if (hex && bits == 32)
        magnitude = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(magnitude))));
    // Negated as unsigned, because the magnitude of the lowest 64-bit value does not fit in a
    // signed integer. The output is written only here, so a failed parse leaves it untouched.
    value = static_cast<int64_t>(negative ? uint64_t(0) - magnitude : magnitude);
    return true;
}

}  // namespace

bool TryStrToFloat(const QString& text, long double& value, const TFormatSettings& fs) {
    QVarLengthArray<char, 64> ascii;
    if (!ToAsciiNumber(text, fs, ascii)) return false;
    const long double result = strtold_l(ascii.constData(), nullptr, CLocale());
    // A number too large for the type comes back as infinity and is refused; one too small is
    // accepted, rounded towards zero or a tiny value.
    if (std::isinf(result)) return false;  // out of range
    value = result;
    return true;
}

bool TryStrToDouble(const QString& text, double& value, const TFormatSettings& fs) {
    QVarLengthArray<char, 64> ascii;
    if (!ToAsciiNumber(text, fs, ascii)) return false;
    // Read straight to double, since going through long double would round twice and could end in
    // a different last bit.
    const double result = strtod_l(ascii.constData(), nullptr, CLocale());
    if (std::isinf(result)) return false;
    value = result;
    return true;
}

long double StrToFloat(const QString& text, const TFormatSettings& fs) {
    long double value = 0;
    if (!TryStrToFloat(text, value, fs))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

bool TryStrToInt(const QString& text, int32_t& value) {
    int64_t wide = 0;
    if (!ParseInteger(text, 32, wide)) return false;
    value = static_cast<int32_t>(wide);
    return true;
}

int32_t StrToInt(const QString& text) {
    int32_t value = 0;
    if (!TryStrToInt(text, value)) ThrowInvalidInteger(text);
    return value;
}

bool TryStrToInt64(const QString& text, int64_t& value) {
    return ParseInteger(text, 64, value);
}

int64_t StrToInt64(const QString& text) {
    int64_t value = 0;
    if (!TryStrToInt64(text, value)) ThrowInvalidInteger(text);
    return value;
}

QString IntToStr(int64_t value) {
    return QString::number(value);
}

}  // namespace zelvar::util
