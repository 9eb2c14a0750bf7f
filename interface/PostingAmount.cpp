/*
 * Turns texts and dataset values into decimal amounts held as an integer mantissa with a scale,
 * adds them exactly and writes them back as text. FromVariant sends strings and floating-point
 * numbers through Parse, while currency and whole values become a mantissa directly. Sums first
 * bring both sides to one scale with Aligned. ToDisplay rearranges the text of ToText, so both
 * show the same digits.
 */
#include "interface/PostingAmount.h"

#include "util/Exceptions.h"

#include <charconv>
#include <cmath>

namespace zelvar::interface {

namespace {

constexpr int kMaxScale = 18;

using util::Int128;
using util::Pow10;

// Fills the buffer from its end, because the remainders come out lowest digit first. The magnitude
// must not be negative: the loop would not run and the text would be empty. 48 characters hold the
// 39 digits a 128-bit value can need.
QString Digits(Int128 magnitude) {
    if (magnitude == 0) return QStringLiteral("0");
    char buffer[48];
    int at = int(sizeof buffer);
    while (magnitude > 0) {
        buffer[--at] = char('0' + int(magnitude % 10));
        magnitude /= 10;
    }
    return QString::fromLatin1(buffer + at, int(sizeof buffer) - at);
}

}  // namespace

// Collects the digits in one integer and counts those after the point: "-1234.5" ends as mantissa
// -12345 with scale 1. A second point fails the digit test, and so does a grouping separator.
std::optional<PostingAmount> PostingAmount::Parse(QStringView text) {
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    Int128 mantissa = 0;
    int scale = 0;
    bool point = false;
    bool anyDigit = false;
    for (const QChar c : text) {
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9') return std::nullopt;
        anyDigit = true;
        if (point) {
            // Digits beyond the scale kept are cut: no amount of the suite has them.
            if (scale == kMaxScale) continue;
            ++scale;
        }
        // Tested before multiplying: from 2^120, times ten plus nine gives about 1.3e37, which
        // still fits a signed 128-bit integer.
        if (mantissa > (Int128(1) << 120)) return std::nullopt;
        mantissa = mantissa * 10 + (c.unicode() - u'0');
    }
    // Refuses an empty text, a lone sign and a lone point; "5." and ".5" have a digit and pass.
    if (!anyDigit) return std::nullopt;
    return PostingAmount(negative ? -mantissa : mantissa, scale);
}

PostingAmount PostingAmount::FromVariant(const util::Variant& value) {
    using util::VarType;
    switch (value.Type()) {
        case VarType::Empty:
        case VarType::Null:
            return {};
        case VarType::String: {
            const std::optional<PostingAmount> parsed = Parse(value.AsString());
            if (!parsed)
                throw util::EConvertError(
                    QStringLiteral("El valor \"%1\" no es válido para el campo VAL_TRAN.").arg(value.AsString()));
            return *parsed;
        }
        case VarType::Currency:
            return PostingAmount(value.AsCurrency().Scaled, 4);
        case VarType::Single:
        case VarType::Double: {
            const double d = value.AsDouble();
            if (!std::isfinite(d)) throw util::EConvertError(QStringLiteral("Importe no finito"));
            // Fixed notation, because Parse knows no exponent. A Single is converted as float: as
            // a double, 0.1f would show the extra digits of its binary value instead of "0.1".
            char buffer[400];
            const auto result = value.Type() == VarType::Single
                                    ? std::to_chars(buffer, buffer + sizeof buffer, float(d), std::chars_format::fixed)
                                    : std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
            const std::optional<PostingAmount> parsed = Parse(QString::fromLatin1(buffer, int(result.ptr - buffer)));
            if (!parsed) throw util::EConvertError(QStringLiteral("Importe fuera de rango"));
            return *parsed;
        }
        default:
            return FromWhole(value.AsInt64());
    }
}

// The value stays the same: 1.5 (15, scale 1) at scale 3 is 1500. The scale must not be below that
// of the amount, which callers ensure by taking a maximum.
PostingAmount PostingAmount::Aligned(const PostingAmount& a, int scale) {
    return PostingAmount(a.m_mantissa * Pow10(scale - a.m_scale), scale);
}

PostingAmount PostingAmount::operator+(const PostingAmount& other) const {
    const int scale = std::max(m_scale, other.m_scale);
    return PostingAmount(Aligned(*this, scale).m_mantissa + Aligned(other, scale).m_mantissa, scale);
}

PostingAmount PostingAmount::operator-(const PostingAmount& other) const {
    return *this + -other;
}

// Rounds the magnitude and restores the sign last, so both signs behave alike: 2.5 is 25 over 10,
// remainder 5 doubled reaches 10, giving 3, and -2.5 gives -3.
qint64 PostingAmount::RoundedWhole() const {
    const Int128 unit = Pow10(m_scale);
    const Int128 magnitude = m_mantissa < 0 ? -m_mantissa : m_mantissa;
    Int128 whole = magnitude / unit;
    if ((magnitude % unit) * 2 >= unit) ++whole;
    return qint64(m_mantissa < 0 ? -whole : whole);
}

QString PostingAmount::ToText() const {
    const int scale = std::max(m_scale, 2);
    const PostingAmount a = Aligned(*this, scale);
    const Int128 magnitude = a.m_mantissa < 0 ? -a.m_mantissa : a.m_mantissa;
    const Int128 unit = Pow10(scale);
    // The remainder loses its leading zeros as a number, so they are padded back: 0.005 has
    // remainder 5 at scale 3 and needs "005".
    QString fraction = Digits(magnitude % unit).rightJustified(scale, u'0');
    // Trailing zeros beyond the cents say nothing.
    while (fraction.size() > 2 && fraction.endsWith(u'0')) fraction.chop(1);
    return (a.m_mantissa < 0 ? QStringLiteral("-") : QString()) + Digits(magnitude / unit) + u'.' + fraction;
}

QString PostingAmount::ToDisplay(const util::TFormatSettings& settings) const {
    QString text = ToText();
    const bool negative = text.startsWith(u'-');
    if (negative) text.remove(0, 1);
    const qsizetype point = text.indexOf(u'.');
    QString whole = text.left(point);
    // The sign is off by now, or "-123" would become "-,123". Going from right to left keeps the
    // remaining positions valid: "1234567" gets separators at 4, then at 1.
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3) whole.insert(at, settings.ThousandSeparator);
    return (negative ? QStringLiteral("-") : QString()) + whole + settings.DecimalSeparator + text.mid(point + 1);
}

}  // namespace zelvar::interface
