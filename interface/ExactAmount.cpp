/*
 * Holds a decimal sum as a 128-bit integer mantissa and a decimal scale, and turns it into text or
 * a double at the end. Parse and FromCompact build amounts and Add merges them exactly while the
 * aligned mantissas fit. When they overflow, the amount becomes a double kept in m_low and stays
 * approximate through later additions. Readers of m_low must therefore look at m_approximate
 * first.
 */
#include "interface/ExactAmount.h"

#include "util/Int128.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace zelvar::interface {

namespace {

using util::Int128;
using util::Pow10;

constexpr int kMaxScale = 24;

// Digits of the magnitude, most significant first, at least scale + 1 of them.
int Digits(Int128 mantissa, int scale, char* out) {
    // Works on the magnitude so that the most negative mantissa needs no special case; callers
    // write the sign. Mantissa 5 with scale 2 is padded to "005", which Text prints as "0.05".
    util::UInt128 u = util::Magnitude(mantissa);
    char reversed[64];
    int n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + static_cast<int>(u % 10));
        u /= 10;
    } while (u != 0);
    while (n <= scale) reversed[n++] = '0';
    for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
    return n;
}

}  // namespace

void ExactAmount::SetMantissa(Int128 value) {
    // The low half is stored unsigned, so Mantissa() can OR it in without sign extension; the high
    // half carries the sign.
    m_low = static_cast<uint64_t>(value);
    m_high = static_cast<int64_t>(value >> 64);
}

bool ExactAmount::Parse(std::string_view text, ExactAmount& out) {
    // The reset comes first, so text that is refused leaves a null amount and not the previous
    // value.
    out = ExactAmount();
    if (text.empty()) return true;
    if (text.front() == '~') {
        double d = 0;
        const auto [end, ec] = std::from_chars(text.data() + 1, text.data() + text.size(), d);
        if (ec != std::errc() || end != text.data() + text.size()) return false;
        out.m_null = false;
        out.m_approximate = true;
        out.m_low = std::bit_cast<uint64_t>(d);
        return true;
    }
    size_t i = 0;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    Int128 m = 0;
    int scale = 0;
    bool fraction = false, digits = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !fraction) {
            fraction = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        // Digits gather in one integer with the point left out: "-1234.50" gives 123450 with scale
        // 2, and the trailing zero is kept.
        if (__builtin_mul_overflow(m, 10, &m) || __builtin_add_overflow(m, c - '0', &m)) return false;
        digits = true;
        if (fraction) ++scale;
    }
    if (!digits || scale > kMaxScale) return false;
    out.SetMantissa(negative ? -m : m);
    out.m_scale = static_cast<int8_t>(scale);
    out.m_null = false;
    return true;
}

bool ExactAmount::Compact(int64_t& mantissa, int8_t& scale) const {
    if (m_null || m_approximate) return false;
    const Int128 m = Mantissa();
    // Both outputs stay untouched when false is returned.
    if (m < INT64_MIN || m > INT64_MAX) return false;
    mantissa = static_cast<int64_t>(m);
    scale = m_scale;
    return true;
}

ExactAmount ExactAmount::FromCompact(int64_t mantissa, int8_t scale) {
    ExactAmount out;
    out.SetMantissa(mantissa);
    out.m_scale = scale;
    out.m_null = false;
    return out;
}

long double ExactAmount::AsLongDouble() const {
    if (m_approximate) return std::bit_cast<double>(m_low);
    return static_cast<long double>(Mantissa()) / std::pow(10.0L, m_scale);
}

void ExactAmount::Add(const ExactAmount& other) {
    if (other.m_null) return;
    if (m_null) {
        *this = other;
        return;
    }
    if (!m_approximate && !other.m_approximate) {
        // Aligns to the finer scale: 1.5 + 0.25 becomes 150 + 25 = 175 at scale 2. The results go
        // to locals, so an overflow leaves this amount intact for the approximate sum below.
        const int scale = std::max(m_scale, other.m_scale);
        Int128 a = 0, b = 0, sum = 0;
        if (!__builtin_mul_overflow(Mantissa(), Pow10(scale - m_scale), &a) &&
            !__builtin_mul_overflow(other.Mantissa(), Pow10(scale - other.m_scale), &b) &&
            !__builtin_add_overflow(a, b, &sum)) {
            SetMantissa(sum);
            m_scale = static_cast<int8_t>(scale);
            return;
        }
    }
    const long double total = AsLongDouble() + other.AsLongDouble();
    m_approximate = true;
    m_high = 0;
    m_low = std::bit_cast<uint64_t>(static_cast<double>(total));
}

double ExactAmount::NearestDouble() const {
    if (m_null) return 0.0;
    if (m_approximate) return std::bit_cast<double>(m_low);
    char text[96];
    int n = 0;
    if (Mantissa() < 0) text[n++] = '-';
    // Builds text such as "-123450e-2" and lets from_chars round once; converting the mantissa and
    // then dividing could round twice.
    n += Digits(Mantissa(), 0, text + n);
    text[n++] = 'e';
    text[n++] = '-';
    n = int(std::to_chars(text + n, text + sizeof text, int(m_scale)).ptr - text);
    double out = 0.0;
    std::from_chars(text, text + n, out);
    return out;
}

QString ExactAmount::Text() const {
    if (m_null) return {};
    // 17 significant digits are enough to read the same double back.
    if (m_approximate) return QString::number(std::bit_cast<double>(m_low), 'g', 17);
    char digits[64];
    const int n = Digits(Mantissa(), m_scale, digits);
    QString out;
    out.reserve(n + 2);
    if (Mantissa() < 0) out += u'-';
    for (int i = 0; i < n; ++i) {
        // With scale 0 this position is never reached, so whole amounts get no point.
        if (i == n - m_scale) out += u'.';
        out += QLatin1Char(digits[i]);
    }
    return out;
}

}  // namespace zelvar::interface
