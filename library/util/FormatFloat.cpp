// Number patterns. A pattern is parsed once into sections of tokens and kept in a
// one-entry cache, since a process formats every line with the same pattern.
#include "DecimalExpansion.h"
#include "Format.h"

#include <QVarLengthArray>
#include <cmath>
#include <string>
#include <vector>

namespace zelvar::util {
namespace {

enum class TokenKind : uint8_t { Literal, IntegerDigit, DecimalPoint, FractionDigit, Exponent };

// Tokens stand in output order. A digit's index counts within its own side of the point, and the
// exponent's details sit in the Section.
struct Token {
    TokenKind kind;
    int begin = 0;   // literal: offset into Section::literals; digit: its index
    int length = 0;  // literal length
};

struct Section {
    // True only for a section of no characters at all, which makes FormatInto fall back to another
    // form. A section of just two quotes is not empty: as the third section it makes zero print as
    // nothing.
    bool empty = true;
    std::vector<Token> tokens;
    std::u16string literals;
    int integerCount = 0;
    // Counted from the leftmost "0" up to the point, so a "#" to its right is padded too: "0##"
    // gives 3, "#,##0" gives 1.
    int minInteger = 0;
    int fractionCount = 0;
    int minFraction = 0;
    bool grouping = false;
    bool scientific = false;
    bool hasDecimalPoint = false;
    char16_t exponentChar = u'E';
    bool exponentSignAlways = false;
    int exponentMinDigits = 0;
};

struct ParsedFormat {
    Section sections[3];
    int count = 0;
};

// Extends the previous token when that is also a literal, so a run of plain characters, added one
// at a time, ends up as a single token.
void AddLiteral(Section& s, const char16_t* text, int length)
{
    if (length <= 0) return;
    if (!s.tokens.empty() && s.tokens.back().kind == TokenKind::Literal &&
        s.tokens.back().begin + s.tokens.back().length == static_cast<int>(s.literals.size())) {
        s.tokens.back().length += length;
    } else {
        s.tokens.push_back({TokenKind::Literal, static_cast<int>(s.literals.size()), length});
    }
    s.literals.append(text, length);
}

Section ParseSection(const char16_t* p, int n)
{
    Section s;
    s.empty = n == 0;
    bool inFraction = false;
    enum { NoExponent, ExponentDigits, AfterExponent } exponentState = NoExponent;
    int firstIntegerZero = -1;
    int lastFractionZero = -1;
    for (int i = 0; i < n; ++i) {
        const char16_t c = p[i];
        // Zeros straight after "E+" or "E-" set the exponent's minimum width. The first other
        // character ends that for good, and later "0" or "#" characters are then plain literals.
        if (exponentState == ExponentDigits) {
            if (c == u'0') {
                ++s.exponentMinDigits;
                continue;
            }
            exponentState = AfterExponent;
        }
        if (c == u'\'' || c == u'"') {
            // An unclosed quote takes the rest of the section: j stops at n, and the loop ends.
            int j = i + 1;
            while (j < n && p[j] != c) ++j;
            AddLiteral(s, p + i + 1, j - i - 1);
            i = j;
            continue;
        }
        if (exponentState == NoExponent && (c == u'0' || c == u'#')) {
            if (!inFraction) {
                if (c == u'0' && firstIntegerZero < 0) firstIntegerZero = s.integerCount;
                s.tokens.push_back({TokenKind::IntegerDigit, s.integerCount++, 0});
            } else {
                if (c == u'0') lastFractionZero = s.fractionCount;
                s.tokens.push_back({TokenKind::FractionDigit, s.fractionCount++, 0});
            }
            continue;
        }
        if (c == u'.') {
            if (!inFraction && exponentState == NoExponent) {
                inFraction = true;
                s.hasDecimalPoint = true;
                s.tokens.push_back({TokenKind::DecimalPoint, 0, 0});
            }
            continue;  // a further point is ignored
        }
        if (c == u',') {
            if (!inFraction && exponentState == NoExponent) s.grouping = true;
            continue;
        }
        // Without a sign right after it, the letter is an ordinary literal.
        if ((c == u'E' || c == u'e') && exponentState == NoExponent && i + 1 < n && (p[i + 1] == u'+' || p[i + 1] == u'-')) {
            s.scientific = true;
            s.exponentChar = c;
            s.exponentSignAlways = p[i + 1] == u'+';
            s.tokens.push_back({TokenKind::Exponent, 0, 0});
            exponentState = ExponentDigits;
            ++i;
            continue;
        }
        AddLiteral(s, p + i, 1);
    }
    s.minInteger = firstIntegerZero < 0 ? 0 : s.integerCount - firstIntegerZero;
    // Runs up to the rightmost "0", so in "0.0#0" all three places are kept. With no "0" the index
    // is still -1 and the minimum is 0.
    s.minFraction = lastFractionZero + 1;
    return s;
}

ParsedFormat Parse(const QString& format)
{
    ParsedFormat parsed;
    const auto* p = reinterpret_cast<const char16_t*>(format.constData());
    const int n = static_cast<int>(format.size());
    int start = 0;
    char16_t quote = 0;
    // Runs one step past the end so that the last section is closed like the others, even inside
    // an unclosed quote. A ";" within quotes does not split, and text after the third section is
    // ignored.
    for (int i = 0; i <= n && parsed.count < 3; ++i) {
        if (i < n && quote != 0) {
            if (p[i] == quote) quote = 0;
            continue;
        }
        if (i < n && (p[i] == u'\'' || p[i] == u'"')) {
            quote = p[i];
            continue;
        }
        if (i == n || p[i] == u';') {
            parsed.sections[parsed.count++] = ParseSection(p + start, i - start);
            start = i + 1;
        }
    }
    return parsed;
}

// The reference holds only until the next call on the same thread with another pattern. The key is
// stored after Parse returns, so a parse that throws cannot leave a new key beside old sections.
const ParsedFormat& CachedParse(const QString& format)
{
    thread_local QString cachedFormat;
    thread_local ParsedFormat cached;
    thread_local bool valid = false;
    if (!valid || cachedFormat != format) {
        cached = Parse(format);
        cachedFormat = format;
        valid = true;
    }
    return cached;
}

using Output = QVarLengthArray<char16_t, 128>;

// The digits a section shows for a magnitude, rounded half away from zero on the
// exact expansion. Integer digits carry no leading zeros beyond the section's minimum.
struct Rendered {
    QVarLengthArray<char, 64> integer;
    QVarLengthArray<char, 32> fraction;
    int exponent = 0;
    bool zero = true;
};

void RoundFixed(long double magnitude, const Section& s, Rendered& r)
{
    detail::DecimalExpansion expansion(magnitude);
    const int intLength = expansion.IntegerLength();
    // The two extra places are the carry digit in front and the first dropped digit at the end,
    // which decides the rounding.
    QVarLengthArray<char, 96> digits(intLength + s.fractionCount + 2);
    char* d = digits.data() + 1;  // room for a carry digit in front
    for (int i = 0; i < intLength; ++i) d[i] = expansion.IntegerDigits()[i];
    for (int i = 0; i <= s.fractionCount; ++i) d[intLength + i] = static_cast<char>('0' + expansion.NextFractionDigit());
    int total = intLength + s.fractionCount;
    int integerDigits = intLength;
    // The digits are exact, so the first dropped one settles the matter: a double 1.005 is really
    // 1.00499..., and "0.00" shows 1.00. A carry out of the front widens the number: 9.996 gives
    // 999 and a dropped digit, becomes 000 with a carry, and reads 10.00.
    if (d[total] >= '5' && detail::IncrementDigits(d, total)) {
        --d;
        *d = '1';
        ++total;
        ++integerDigits;
    }
    r.zero = true;
    for (int i = 0; i < total; ++i) {
        if (d[i] != '0') {
            r.zero = false;
            break;
        }
    }
    // All leading zeros go first and the minimum is padded back, so 0.5 shows as "0.5" under "0.0"
    // but as ".5" under "#.#".
    int first = 0;
    while (first < integerDigits && d[first] == '0') ++first;
    for (int i = integerDigits - first; i < s.minInteger; ++i) r.integer.append('0');
    r.integer.append(d + first, integerDigits - first);
    r.fraction.append(d + integerDigits, s.fractionCount);
}

void RoundScientific(long double magnitude, const Section& s, Rendered& r)
{
    // At least one digit is asked for, so there is a digit to round even when the section has no
    // placeholders.
    const int significant = std::max(1, s.integerCount + s.fractionCount);
    QVarLengthArray<char, 64> digits(significant + 1);
    // Zero has no leading significant digit to scale by, so its digits are filled in directly with
    // exponent 0.
    if (magnitude == 0.0L) {
        r.zero = true;
        for (int i = 0; i < s.minInteger; ++i) r.integer.append('0');
        for (int i = 0; i < s.fractionCount; ++i) r.fraction.append('0');
        r.exponent = 0;
        return;
    }
    detail::DecimalExpansion expansion(magnitude);
    int point = detail::SignificantDigits(expansion, significant + 1, digits.data());
    // A carry leaves all zeros, so the number becomes 1 followed by zeros, one power higher; the
    // digit count stays the same. Under "0.0E+0", 99.96 becomes 1.0E+2.
    if (digits[significant] >= '5' && detail::IncrementDigits(digits.data(), significant)) {
        digits[0] = '1';
        ++point;
    }
    r.zero = false;
    r.integer.append(digits.data(), std::min(s.integerCount, significant));
    r.fraction.append(digits.data() + r.integer.size(), s.fractionCount);
    // The exponent makes up for the integer places shown: 1234.5 under "0.00E+00" keeps the digits
    // 123, has its point after 4 digits and gets exponent 4 - 1 = 3, so it reads 1.23E+03.
    r.exponent = point - s.integerCount;
}

void Round(long double magnitude, const Section& s, Rendered& r)
{
    r = Rendered();
    if (s.scientific)
        RoundScientific(magnitude, s, r);
    else
        RoundFixed(magnitude, s, r);
    // Optional ("#") fraction places drop their trailing zeros.
    int shown = static_cast<int>(r.fraction.size());
    while (shown > s.minFraction && r.fraction[shown - 1] == '0') --shown;
    // With "0.0##", 2.5 goes from "500" to "5". If nothing is left, Emit drops the decimal
    // separator as well.
    r.fraction.resize(shown);
}

void EmitIntegerDigit(Output& out, const Rendered& r, const Section& s, int index, char16_t separator)
{
    const int length = static_cast<int>(r.integer.size());
    out.append(static_cast<char16_t>(r.integer[index]));
    const int remaining = length - 1 - index;
    // Counts the digits still to come, padding zeros included: 1234567 is split after the 1 and
    // the 4, and 5 under "0,000" reads 0,005.
    if (s.grouping && !s.scientific && remaining > 0 && remaining % 3 == 0) out.append(separator);
}

void Emit(Output& out, const Section& s, const Rendered& r, const TFormatSettings& fs)
{
    const int length = static_cast<int>(r.integer.size());
    const char16_t separator = fs.ThousandSeparator.unicode();
    // Aligns digits with placeholders from the right. For 1234567 under "#,##0" it is 7 - 4 = 3,
    // so the first placeholder writes four digits and the others one each. For 5 it is -3, and
    // only the last placeholder writes.
    const int excess = length - s.integerCount;  // digits beyond the placeholders go to the first one
    for (const Token& t : s.tokens) {
        switch (t.kind) {
        case TokenKind::Literal:
            out.append(s.literals.data() + t.begin, t.length);
            break;
        case TokenKind::IntegerDigit:
            if (t.begin == 0) {
                for (int i = 0; i <= excess; ++i) EmitIntegerDigit(out, r, s, i, separator);
            } else if (excess + t.begin >= 0) {
                EmitIntegerDigit(out, r, s, excess + t.begin, separator);
            }
            break;
        case TokenKind::DecimalPoint:
            // With no integer placeholder to carry them, the integer digits are written at the
            // point: 12.5 under ".00" reads 12.50.
            if (s.integerCount == 0)
                for (int i = 0; i < length; ++i) EmitIntegerDigit(out, r, s, i, separator);
            if (!r.fraction.isEmpty()) out.append(fs.DecimalSeparator.unicode());
            break;
        case TokenKind::FractionDigit:
            if (t.begin < r.fraction.size()) out.append(static_cast<char16_t>(r.fraction[t.begin]));
            break;
        case TokenKind::Exponent: {
            out.append(s.exponentChar);
            int e = r.exponent;
            if (e < 0) {
                out.append(u'-');
                e = -e;
            } else if (s.exponentSignAlways) {
                out.append(u'+');
            }
            char digits[12];
            int n = 0;
            do {
                digits[n++] = static_cast<char>('0' + e % 10);
                e /= 10;
            } while (e != 0);
            // The digits were collected lowest first; the padding goes out before they are written
            // back in reverse.
            for (int i = n; i < s.exponentMinDigits; ++i) out.append(u'0');
            while (n > 0) out.append(static_cast<char16_t>(digits[--n]));
            break;
        }
        }
    }
}

void AppendText(Output& out, const QString& text)
{
    out.append(reinterpret_cast<const char16_t*>(text.constData()), text.size());
}

// Picks the section by sign, rounds with it, and only then decides whether the value counts as
// zero. An empty pattern, an infinity or a NaN takes the general form instead.
void FormatInto(Output& out, const QString& format, long double value, const TFormatSettings& fs)
{
    if (format.isEmpty() || !std::isfinite(value)) {
        AppendText(out, FloatToStr(value, fs));
        return;
    }
    const ParsedFormat& parsed = CachedParse(format);
    Rendered r;
    if (value != 0.0L) {
        const bool negative = value < 0;
        // A missing or empty second section leaves negatives to the first one, with a minus sign
        // in front: -1.5 reads (1.50) under "0.00;(0.00)" but -1.50 under "0.00".
        const bool ownNegative = negative && parsed.count >= 2 && !parsed.sections[1].empty;
        const Section& s = parsed.sections[ownNegative ? 1 : 0];
        if (s.empty) {
            AppendText(out, FloatToStr(value, fs));
            return;
        }
        Round(std::fabs(value), s, r);
        // Nothing has been written yet, so a value such as -0.004 under "0.00" can still drop
        // through to the zero case and lose its sign.
        if (!r.zero) {
            // The negative section is written without a sign of its own.
            if (negative && !ownNegative) out.append(u'-');
            Emit(out, s, r, fs);
            return;
        }
    }
    // Zero, or a value that rounds to zero: no sign; an empty zero section means the first.
    const bool ownZero = parsed.count >= 3 && !parsed.sections[2].empty;
    const Section& s = parsed.sections[ownZero ? 2 : 0];
    if (s.empty) {
        out.append(u'0');
        return;
    }
    // Rounded afresh, because the zero section may have other placeholders than the one tried
    // above.
    Round(0.0L, s, r);
    Emit(out, s, r, fs);
}

}  // namespace

QString FormatFloat(const QString& format, long double value, const TFormatSettings& fs)
{
    Output out;
    FormatInto(out, format, value, fs);
    return QString(reinterpret_cast<const QChar*>(out.constData()), out.size());
}

// Formats into the stack buffer and appends from there, which spares the temporary QString that
// FormatFloat would return.
void AppendFormatFloat(QString& target, const QString& format, long double value, const TFormatSettings& fs)
{
    Output out;
    FormatInto(out, format, value, fs);
    target.append(reinterpret_cast<const QChar*>(out.constData()), out.size());
}

}  // namespace zelvar::util
