// The general number form: the shortest text with up to a given count of significant digits.
#include "util/DecimalExpansion.h"
#include "util/Format.h"

#include <QVarLengthArray>
#include <cmath>

namespace zelvar::util {
namespace {

void AppendAscii(QVarLengthArray<char16_t, 64>& out, const char* text, int length) {
    for (int i = 0; i < length; ++i) out.append(static_cast<char16_t>(text[i]));
}

// Adds no plus sign and no padding: 20 gives "E20" and -5 gives "E-5".
void AppendExponent(QVarLengthArray<char16_t, 64>& out, int exponent) {
    out.append(u'E');
    if (exponent < 0) {
        out.append(u'-');
        exponent = -exponent;
    }
    char digits[8];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + exponent % 10);
        exponent /= 10;
    } while (exponent != 0);
    while (n > 0) out.append(static_cast<char16_t>(digits[--n]));
}

}  // namespace

QString FormatGeneral(long double value, int precision, const TFormatSettings& fs) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Zero stops here because the search for the first significant digit needs a positive value;
    // -0.0 also prints "0".
    if (value == 0.0L) return QStringLiteral("0");
    if (precision < 1) precision = 1;
    // The limit keeps the digits and the extra rounding digit, 65 at most, inside the buffer
    // below.
    if (precision > 64) precision = 64;

    detail::DecimalExpansion expansion(std::fabs(value));
    char digits[72];
    // Takes one digit more than will be shown, to round by; the value is 0.d1d2... * 10^point.
    int point = detail::SignificantDigits(expansion, precision + 1, digits);
    // Half away from zero on the exact expansion: the first dropped digit decides.
    if (digits[precision] >= '5' && detail::IncrementDigits(digits, precision)) {
        // All the digits were nines and are now zeros: 9.99 at precision 2 becomes "10", with
        // point going from 1 to 2.
        digits[0] = '1';
        ++point;
    }
    int count = precision;
    while (count > 1 && digits[count - 1] == '0') --count;

    QVarLengthArray<char16_t, 64> out;
    if (value < 0) out.append(u'-');
    const int exponent = point - 1;  // value = d.ddd * 10^exponent
    // At precision 15, 1e15 has exponent 15 and prints as "1E15", while 0.0001 has exponent -4 and
    // stays in plain form.
    if (exponent >= precision || exponent < -4) {
        out.append(static_cast<char16_t>(digits[0]));
        if (count > 1) {
            out.append(fs.DecimalSeparator.unicode());
            AppendAscii(out, digits + 1, count - 1);
        }
        AppendExponent(out, exponent);
    } else if (point <= 0) {
        out.append(u'0');
        out.append(fs.DecimalSeparator.unicode());
        // 0.0001 has point -3, which puts three zeros before the 1.
        for (int i = 0; i < -point; ++i) out.append(u'0');
        AppendAscii(out, digits, count);
    } else {
        AppendAscii(out, digits, count < point ? count : point);
        // Puts back the zeros trimmed from an integer part: 1500 leaves "15" with point 4, so two
        // are added.
        for (int i = count; i < point; ++i) out.append(u'0');
        if (count > point) {
            out.append(fs.DecimalSeparator.unicode());
            AppendAscii(out, digits + point, count - point);
        }
    }
    return QString(reinterpret_cast<const QChar*>(out.constData()), out.size());
}

QString FloatToStr(long double value, const TFormatSettings& fs) {
    return FormatGeneral(value, 15, fs);
}

}  // namespace zelvar::util
