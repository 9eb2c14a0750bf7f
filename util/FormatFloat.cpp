// Number patterns. A pattern is parsed once into sections of tokens and kept in a
// one-entry cache, since a process formats every line with the same pattern.
#include "util/DecimalExpansion.h"
#include "util/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace zelvar::util {
namespace {

enum class TokenKind : uint8_t { Literal, IntegerDigit, DecimalPoint, FractionDigit, Exponent };

struct Token {
    TokenKind kind;
    int begin = 0;   // literal: offset into Section::literals; digit: its index
    int length = 0;  // literal length
};

struct Section {
    bool empty = true;
    std::vector<Token> tokens;
    std::u16string literals;
    int integerCount = 0;
    int minInteger = 0;
    int fractionCount = 0;
    int minFraction = 0;
    bool grouping = false;
    bool scientific = false;
    bool hasDecimalPoint = false;
    bool plain = false;  // placeholders and the point only, in that order: no token walk needed
    char16_t exponentChar = u'E';
    bool exponentSignAlways = false;
    int exponentMinDigits = 0;
};

struct ParsedFormat {
    Section sections[3];
    int count = 0;
};

void AddLiteral(Section& s, const char16_t* text, int length) {
    if (length <= 0) return;
    if (!s.tokens.empty() && s.tokens.back().kind == TokenKind::Literal &&
        s.tokens.back().begin + s.tokens.back().length == static_cast<int>(s.literals.size())) {
        s.tokens.back().length += length;
    } else {
        s.tokens.push_back({TokenKind::Literal, static_cast<int>(s.literals.size()), length});
    }
    s.literals.append(text, length);
}

Section ParseSection(const char16_t* p, int n) {
    Section s;
    s.empty = n == 0;
    bool inFraction = false;
    enum { NoExponent, ExponentDigits, AfterExponent } exponentState = NoExponent;
    int firstIntegerZero = -1;
    int lastFractionZero = -1;
    for (int i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (exponentState == ExponentDigits) {
            if (c == u'0') {
                ++s.exponentMinDigits;
                continue;
            }
            exponentState = AfterExponent;
        }
        if (c == u'\'' || c == u'"') {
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
        if ((c == u'E' || c == u'e') && exponentState == NoExponent && i + 1 < n &&
            (p[i + 1] == u'+' || p[i + 1] == u'-')) {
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
    s.plain = s.integerCount > 0 && !s.scientific && s.literals.empty();
    s.minFraction = lastFractionZero + 1;
    return s;
}

ParsedFormat Parse(const QString& format) {
    ParsedFormat parsed;
    const auto* p = reinterpret_cast<const char16_t*>(format.constData());
    const int n = static_cast<int>(format.size());
    int start = 0;
    char16_t quote = 0;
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

const ParsedFormat& CachedParse(const QString& format) {
    struct Cache {
        QString format;
        ParsedFormat parsed;
        bool valid = false;
    };
    thread_local Cache cache;
    const bool same = cache.valid && cache.format.size() == format.size() &&
                      (cache.format.constData() == format.constData() || cache.format == format);
    if (!same) {
        cache.parsed = Parse(format);
        cache.format = format;
        cache.valid = true;
    }
    return cache.parsed;
}

// A buffer on the stack for the usual sizes, on the heap for long patterns or huge values.
template <typename T, size_t N>
class Buffer {
public:
    Buffer() = default;
    explicit Buffer(size_t size) { Reserve(size); }
    ~Buffer() { delete[] m_heap; }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    T* Reserve(size_t size) {
        if (size > N) {
            delete[] m_heap;
            m_heap = new T[size];
            m_data = m_heap;
        }
        return m_data;
    }
    T* data() { return m_data; }

private:
    T m_local[N];
    T* m_heap = nullptr;
    T* m_data = m_local;
};

// A magnitude as the platform reads it before any pattern: its first 18 significant
// digits, rounded half away from zero on the exact expansion. value = 0.d1..d18 * 10^point.
struct Decimal18 {
    char digits[18];
    int point = 0;
    char At(int k) const { return k >= 0 && k < 18 ? digits[k] : '0'; }
};

constexpr uint64_t kPowers[19] = {1ull,
                                  10ull,
                                  100ull,
                                  1000ull,
                                  10000ull,
                                  100000ull,
                                  1000000ull,
                                  10000000ull,
                                  100000000ull,
                                  1000000000ull,
                                  10000000000ull,
                                  100000000000ull,
                                  1000000000000ull,
                                  10000000000000ull,
                                  100000000000000ull,
                                  1000000000000000ull,
                                  10000000000000000ull,
                                  100000000000000000ull,
                                  1000000000000000000ull};

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void WriteNineDigits(uint32_t value, char* out) {
    for (int i = 7; i >= 1; i -= 2) {
        const uint32_t pair = value % 100;
        value /= 100;
        out[i] = kPairs[2 * pair];
        out[i + 1] = kPairs[2 * pair + 1];
    }
    out[0] = static_cast<char>('0' + value);
}

// An 80-bit magnitude as mantissa * 2^exponent, for the normal values from 1 to below 2^63
// (its integer bit set, some fraction bits left); false otherwise.
bool SplitFromOne(long double magnitude, uint64_t& mantissa, int& exponent) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &magnitude, sizeof bytes);
    std::memcpy(&mantissa, bytes, sizeof mantissa);
    exponent = ((bytes[8] | (bytes[9] << 8)) & 0x7FFF) - 16383 - 63;
    return exponent >= -63 && exponent < 0 && (mantissa >> 63) != 0;
}

// The same digits without the exact expansion, for magnitudes from 1 to below 10^18 (the
// amounts): value = mantissa * 2^exponent exactly, so value * 10^(18 - point) is a 128-bit
// product shifted right, and its remainder tells exactly whether the rest reaches a half.
bool ToDecimal18Direct(long double magnitude, Decimal18& d) {
    if constexpr (std::numeric_limits<long double>::digits != 64) {
        return false;
    } else {
        uint64_t mantissa = 0;
        int exponent = 0;
        if (!SplitFromOne(magnitude, mantissa, exponent)) return false;
        const uint64_t integerPart = mantissa >> -exponent;
        if (integerPart >= kPowers[18]) return false;
        // The count of integer digits: at least floor(log2 * log10(2)) + 1.
        int point = std::max(1, ((exponent + 63) * 1233 >> 12) + 1);
        while (point < 18 && integerPart >= kPowers[point]) ++point;
        const int scale = 18 - point;  // [0, 17]
        const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * kPowers[scale];
        const int shift = -exponent;  // [1, 63]
        unsigned __int128 whole = product >> shift;
        const unsigned __int128 rest = product - (whole << shift);
        if (rest >= (static_cast<unsigned __int128>(1) << (shift - 1))) ++whole;  // half away from zero
        if (whole >= kPowers[18]) {  // the rounding carried into a 19th digit
            whole /= 10;
            ++point;
        }
        // Two halves of nine digits, two digits at a time: short, independent chains.
        const uint64_t digits = static_cast<uint64_t>(whole);
        WriteNineDigits(static_cast<uint32_t>(digits / 1000000000u), d.digits);
        WriteNineDigits(static_cast<uint32_t>(digits % 1000000000u), d.digits + 9);
        d.point = point;
        return true;
    }
}

void ToDecimal18(long double magnitude, Decimal18& d) {
    if (magnitude == 0.0L) {
        std::memset(d.digits, '0', sizeof d.digits);
        d.point = 0;
        return;
    }
    if (ToDecimal18Direct(magnitude, d)) return;
    detail::DecimalExpansion expansion(magnitude);
    char cut[19];
    d.point = detail::SignificantDigits(expansion, 19, cut);
    std::memcpy(d.digits, cut, sizeof d.digits);
    if (cut[18] >= '5' && detail::IncrementDigits(d.digits, 18)) {
        d.digits[0] = '1';
        ++d.point;
    }
}

// The digits a section shows for a magnitude, rounded half away from zero on its
// 18-digit form: `integerPad` zeros, then the integer digits, then the fraction.
struct Rendered {
    Buffer<char, 160> storage;
    const char* integer = nullptr;
    int integerLength = 0;
    int integerPad = 0;
    const char* fraction = nullptr;
    int fractionLength = 0;
    int exponent = 0;
    bool zero = true;
};

void RoundFixed(const Decimal18& dec, const Section& s, Rendered& r) {
    const int intLength = std::max(0, dec.point);
    char* d = r.storage.Reserve(size_t(intLength + s.fractionCount) + 2) + 1;  // room for a carry digit in front
    // Output digit i has the weight 10^(intLength - 1 - i), which is digit i - intLength + point.
    const int shift = dec.point - intLength;
    for (int i = 0; i <= intLength + s.fractionCount; ++i) d[i] = dec.At(i + shift);
    int total = intLength + s.fractionCount;
    int integerDigits = intLength;
    if (d[total] >= '5' && detail::IncrementDigits(d, total)) {
        *--d = '1';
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
    int first = 0;
    while (first < integerDigits && d[first] == '0') ++first;
    r.integer = d + first;
    r.integerLength = integerDigits - first;
    r.integerPad = std::max(0, s.minInteger - r.integerLength);
    r.fraction = d + integerDigits;
    r.fractionLength = s.fractionCount;
}

void RoundScientific(const Decimal18& dec, bool zero, const Section& s, Rendered& r) {
    const int significant = std::max(1, s.integerCount + s.fractionCount);
    char* d = r.storage.Reserve(size_t(significant) + 1);
    if (zero) {
        std::memset(d, '0', size_t(significant));
        r.zero = true;
        r.integer = d;
        r.integerLength = 0;
        r.integerPad = s.minInteger;
        r.fraction = d;
        r.fractionLength = s.fractionCount;
        r.exponent = 0;
        return;
    }
    for (int i = 0; i < significant; ++i) d[i] = dec.At(i);
    int point = dec.point;
    if (dec.At(significant) >= '5' && detail::IncrementDigits(d, significant)) {
        d[0] = '1';
        ++point;
    }
    r.zero = false;
    r.integer = d;
    r.integerLength = std::min(s.integerCount, significant);
    r.integerPad = 0;
    r.fraction = d + r.integerLength;
    r.fractionLength = s.fractionCount;
    r.exponent = point - s.integerCount;
}

// The units of a magnitude from 1 to below 10^18 as a pattern without fraction digits shows
// them, worked out on the binary value without writing its 18 digits: value = integer +
// fraction / 2^shift, and the 18-digit form, which keeps `scale` fraction digits, rounds
// up to the next unit exactly when round(fraction * 10^scale / 2^shift) reaches half of
// 10^scale, that is when 2 * fraction * 10^scale >= (10^scale - 1) * 2^shift. With no
// fraction digit kept, the units round on the fraction itself. False outside that range.
bool RoundToUnits(long double magnitude, uint64_t& units) {
    if constexpr (std::numeric_limits<long double>::digits != 64) {
        return false;
    } else {
        uint64_t mantissa = 0;
        int exponent = 0;
        if (!SplitFromOne(magnitude, mantissa, exponent)) return false;
        const int shift = -exponent;  // [1, 63]
        const uint64_t integer = mantissa >> shift;
        if (integer >= kPowers[18]) return false;
        const uint64_t fraction = mantissa & ((uint64_t{1} << shift) - 1);
        const int bits = 64 - __builtin_clzll(integer);
        int digits = (bits * 1233) >> 12;  // floor(log10(2^bits)), one short at most
        digits += integer >= kPowers[digits] ? 1 : 0;
        const int scale = 18 - digits;  // [0, 17]
        bool up;
        if (scale == 0) {
            up = fraction >= (uint64_t{1} << (shift - 1));
        } else {
            const unsigned __int128 twice = (static_cast<unsigned __int128>(fraction) * kPowers[scale]) << 1;
            up = twice >= (static_cast<unsigned __int128>(kPowers[scale] - 1) << shift);
        }
        units = integer + (up ? 1 : 0);
        return true;
    }
}

// Round for a plain section without fraction digits ("######", "#,##0") by RoundToUnits;
// false when that does not apply, the value left to Round.
bool RoundPlainUnits(long double magnitude, const Section& s, Rendered& r) {
    uint64_t units = 0;
    if (!s.plain || s.fractionCount != 0 || !RoundToUnits(magnitude, units)) return false;
    char* const end = r.storage.data() + 24;  // units < 10^19: 19 digits at most
    char* p = end;
    while (units >= 100) {
        const auto pair = static_cast<unsigned>(units % 100);
        units /= 100;
        *--p = kPairs[2 * pair + 1];
        *--p = kPairs[2 * pair];
    }
    if (units >= 10) {
        *--p = kPairs[2 * units + 1];
        *--p = kPairs[2 * units];
    } else {
        *--p = static_cast<char>('0' + units);
    }
    r.zero = false;
    r.integer = p;
    r.integerLength = static_cast<int>(end - p);
    r.integerPad = std::max(0, s.minInteger - r.integerLength);
    r.fraction = end;
    r.fractionLength = 0;
    r.exponent = 0;
    return true;
}

void Round(long double magnitude, const Section& s, Rendered& r) {
    Decimal18 dec;
    ToDecimal18(magnitude, dec);
    if (s.scientific)
        RoundScientific(dec, magnitude == 0.0L, s, r);
    else
        RoundFixed(dec, s, r);
    // Optional ("#") fraction places drop their trailing zeros.
    while (r.fractionLength > s.minFraction && r.fraction[r.fractionLength - 1] == '0') --r.fractionLength;
}

size_t OutputCapacity(const Section& s, const Rendered& r) {
    const size_t integer = size_t(r.integerPad + r.integerLength);
    return s.literals.size() + integer + integer / 3 + size_t(r.fractionLength) + size_t(s.exponentMinDigits) + 24;
}

char16_t* Emit(char16_t* out, const Section& s, const Rendered& r, const TFormatSettings& fs) {
    const int length = r.integerPad + r.integerLength;
    const bool grouping = s.grouping && !s.scientific;
    const char16_t separator = fs.ThousandSeparator.unicode();
    const auto digit = [&](int index) {
        *out++ = index < r.integerPad ? u'0' : static_cast<char16_t>(r.integer[index - r.integerPad]);
        const int remaining = length - 1 - index;
        if (grouping && remaining > 0 && remaining % 3 == 0) *out++ = separator;
    };
    if (s.plain) {
        for (int i = 0; i < length; ++i) digit(i);
        if (r.fractionLength > 0) {
            *out++ = fs.DecimalSeparator.unicode();
            for (int i = 0; i < r.fractionLength; ++i) *out++ = static_cast<char16_t>(r.fraction[i]);
        }
        return out;
    }
    const int excess = length - s.integerCount;  // digits beyond the placeholders go to the first one
    for (const Token& t : s.tokens) {
        switch (t.kind) {
            case TokenKind::Literal:
                std::memcpy(out, s.literals.data() + t.begin, size_t(t.length) * sizeof(char16_t));
                out += t.length;
                break;
            case TokenKind::IntegerDigit:
                if (t.begin == 0) {
                    for (int i = 0; i <= excess; ++i) digit(i);
                } else if (excess + t.begin >= 0) {
                    digit(excess + t.begin);
                }
                break;
            case TokenKind::DecimalPoint:
                if (s.integerCount == 0)
                    for (int i = 0; i < length; ++i) digit(i);
                if (r.fractionLength > 0) *out++ = fs.DecimalSeparator.unicode();
                break;
            case TokenKind::FractionDigit:
                if (t.begin < r.fractionLength) *out++ = static_cast<char16_t>(r.fraction[t.begin]);
                break;
            case TokenKind::Exponent: {
                *out++ = s.exponentChar;
                int e = r.exponent;
                if (e < 0) {
                    *out++ = u'-';
                    e = -e;
                } else if (s.exponentSignAlways) {
                    *out++ = u'+';
                }
                char digits[12];
                int n = 0;
                do {
                    digits[n++] = static_cast<char>('0' + e % 10);
                    e /= 10;
                } while (e != 0);
                for (int i = n; i < s.exponentMinDigits; ++i) *out++ = u'0';
                while (n > 0) *out++ = static_cast<char16_t>(digits[--n]);
                break;
            }
        }
    }
    return out;
}

// Hands the text to `sink(const char16_t*, qsizetype)`, with no temporary text on the way.
// `direct`: plain sections without fraction digits round by RoundPlainUnits.
template <typename Sink>
void FormatInto(Sink&& sink, const QString& format, long double value, const TFormatSettings& fs, bool direct) {
    const auto text = [&](const QString& t) { sink(reinterpret_cast<const char16_t*>(t.constData()), t.size()); };
    if (format.isEmpty() || !std::isfinite(value)) {
        text(FloatToStr(value, fs));
        return;
    }
    const ParsedFormat& parsed = CachedParse(format);
    const Section* s = nullptr;
    bool sign = false;
    long double magnitude = 0.0L;
    if (value != 0.0L) {
        const bool negative = value < 0;
        const bool ownNegative = negative && parsed.count >= 2 && !parsed.sections[1].empty;
        s = &parsed.sections[ownNegative ? 1 : 0];
        if (s->empty) {
            text(FloatToStr(value, fs));
            return;
        }
        magnitude = std::fabs(value);
        sign = negative && !ownNegative;  // the negative section is written without a sign of its own
        // A fixed form cannot show what the 18-digit form does not hold: the general form.
        if (magnitude >= 1e18L && !s->scientific) {
            text(FloatToStr(value, fs));
            return;
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (s == nullptr) {
            // Zero, or a value that rounds to zero: no sign; an empty zero section means the first.
            s = &parsed.sections[parsed.count >= 3 && !parsed.sections[2].empty ? 2 : 0];
            magnitude = 0.0L;
            sign = false;
            if (s->empty) {
                sink(u"0", 1);
                return;
            }
        }
        Rendered r;
        if (!direct || !RoundPlainUnits(magnitude, *s, r)) Round(magnitude, *s, r);
        if (r.zero && magnitude != 0.0L) {
            s = nullptr;
            continue;
        }
        Buffer<char16_t, 128> out(OutputCapacity(*s, r));
        char16_t* end = out.data();
        if (sign) *end++ = u'-';
        end = Emit(end, *s, r, fs);
        sink(out.data(), end - out.data());
        return;
    }
}

}  // namespace

QString FormatFloat(const QString& format, long double value, const TFormatSettings& fs) {
    QString result;
    FormatInto(
        [&](const char16_t* text, qsizetype length) { result = QString(reinterpret_cast<const QChar*>(text), length); },
        format, value, fs, true);
    return result;
}

void AppendFormatFloat(QString& target, const QString& format, long double value, const TFormatSettings& fs) {
    FormatInto(
        [&](const char16_t* text, qsizetype length) { target.append(reinterpret_cast<const QChar*>(text), length); },
        format, value, fs, true);
}

namespace detail {

QString FormatFloatByDigits(const QString& format, long double value, const TFormatSettings& fs) {
    QString result;
    FormatInto(
        [&](const char16_t* text, qsizetype length) { result = QString(reinterpret_cast<const QChar*>(text), length); },
        format, value, fs, false);
    return result;
}

}  // namespace detail

}  // namespace zelvar::util
