/*
 * Turns a binary floating-point value into its decimal digits by integer arithmetic alone, so that
 * no rounding creeps in. The constructor writes the integer digits right-aligned into a buffer and
 * keeps the fraction as a numerator over a power of two, in one 64-bit number or, for tiny values,
 * in an array of words. Reading fraction digits multiplies that numerator and uses it up, so they
 * come once and in order. SignificantDigits joins both parts into one run of digits, which
 * IncrementDigits can round up.
 */
#include "util/DecimalExpansion.h"

#include "util/Int128.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace zelvar::util::detail {
namespace {

using u128 = UInt128;

// Writes backwards from end and returns the digit count. Zero writes nothing, which keeps the
// integer part empty for values below 1.
int WriteUInt64(uint64_t value, char* end) {
    int count = 0;
    while (value != 0) {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
        ++count;
    }
    return count;
}

void SplitBinary(long double magnitude, uint64_t& mantissa, int& shift) {
    if constexpr (std::numeric_limits<long double>::digits == 64) {
        // x87 extended: an explicit 64-bit mantissa, then 15 bits of exponent (bias 16383).
        unsigned char bytes[sizeof(long double)];
        std::memcpy(bytes, &magnitude, sizeof bytes);
        std::memcpy(&mantissa, bytes, 8);
        const int biased = (bytes[8] | (bytes[9] << 8)) & 0x7FFF;
        // The mantissa's top bit is worth 2^(biased - 16383), so its lowest is worth 63 powers
        // less; denormals, with biased 0, use the exponent of 1. 1.0 gives mantissa 2^63 and shift
        // -63.
        shift = (biased == 0 ? 1 : biased) - 16383 - 63;
    } else {
        int exponent = 0;
        const long double normal = std::frexp(magnitude, &exponent);  // [0.5, 1)
        mantissa = static_cast<uint64_t>(std::ldexp(normal, 64));
        shift = exponent - 64;
    }
}

}  // namespace

DecimalExpansion::DecimalExpansion(long double magnitude) {
    // Zero keeps the member defaults: no integer digits and a fraction that is zero.
    if (!(magnitude > 0.0L)) return;
    if (magnitude >= 1.0L && magnitude < 0x1p63L) {
        // Common amounts: both parts come out exactly through integer conversions.
        const auto whole = static_cast<uint64_t>(magnitude);
        m_intBegin -= WriteUInt64(whole, m_digits + IntegerEnd);
        // From 1 up, the lowest of 64 mantissa bits is worth at least 2^-63, so the scaled
        // fraction is a whole number. 2.5 leaves 2^63 over 2^64, whose next digit is 5.
        m_fraction = static_cast<uint64_t>((magnitude - static_cast<long double>(whole)) * 0x1p64L);
        m_fractionBits = 64;
        return;
    }
    uint64_t mantissa;
    int shift;  // magnitude = mantissa * 2^shift
    SplitBinary(magnitude, mantissa, shift);
    // Without its trailing zero bits a whole number reaches shift >= 0, and a fraction needs the
    // fewest bits: 0.75 becomes 3 with shift -2.
    const int zeros = std::countr_zero(mantissa);
    mantissa >>= zeros;
    shift += zeros;

    if (shift >= 0) {
        if (shift + std::bit_width(mantissa) <= 64)
            m_intBegin -= WriteUInt64(mantissa << shift, m_digits + IntegerEnd);
        else
            SetLargeInteger(mantissa, shift);
        return;
    }
    const int bits = -shift;
    if (bits < 64) {
        m_intBegin -= WriteUInt64(mantissa >> bits, m_digits + IntegerEnd);
        m_fraction = mantissa & ((uint64_t(1) << bits) - 1);
        m_fractionBits = bits;
        return;
    }
    // Kept apart from the case above because shifting a 64-bit value by 64 is undefined.
    if (bits == 64) {
        m_fraction = mantissa;
        m_fractionBits = 64;
        return;
    }
    // Align the denominator to whole words: numerator * 2^pad over 2^(32 * words).
    m_smallFraction = false;
    m_wordCount = (bits + 31) / 32;
    // pad is at most 31, so the numerator has at most 95 bits and fits in the three lowest words.
    const int pad = m_wordCount * 32 - bits;
    const u128 numerator = u128(mantissa) << pad;
    for (int i = 0; i < m_wordCount; ++i) m_words[i] = 0;
    m_words[0] = static_cast<uint32_t>(numerator);
    if (m_wordCount > 1) m_words[1] = static_cast<uint32_t>(numerator >> 32);
    if (m_wordCount > 2) m_words[2] = static_cast<uint32_t>(numerator >> 64);
    while (m_lowWord < m_wordCount && m_words[m_lowWord] == 0) ++m_lowWord;
}

void DecimalExpansion::SetLargeInteger(uint64_t mantissa, int shift) {
    // The integer mantissa * 2^shift in words, then divided down by 10^9 per step.
    int count = (shift + 64) / 32 + 1;
    uint32_t words[MaxWords];
    for (int i = 0; i < count; ++i) words[i] = 0;
    const u128 placed = u128(mantissa) << (shift % 32);
    const int base = shift / 32;
    for (int i = 0; i < 3 && base + i < count; ++i) words[base + i] = static_cast<uint32_t>(placed >> (32 * i));
    while (count > 0 && words[count - 1] == 0) --count;

    char* out = m_digits + IntegerEnd;
    while (count > 0) {
        uint64_t remainder = 0;
        for (int i = count - 1; i >= 0; --i) {
            // remainder is below 10^9, so the quotient fits in 32 bits.
            const uint64_t current = (remainder << 32) | words[i];
            words[i] = static_cast<uint32_t>(current / 1000000000u);
            remainder = current % 1000000000u;
        }
        while (count > 0 && words[count - 1] == 0) --count;
        // The last group holds the leading digits and goes without zeros in front; the others need
        // all nine places. 2^64 comes out as 709551616, 446744073, then 18.
        if (count == 0) {
            out -= WriteUInt64(remainder, out);
        } else {
            for (int i = 0; i < 9; ++i) {
                *--out = static_cast<char>('0' + remainder % 10);
                remainder /= 10;
            }
        }
    }
    m_intBegin = static_cast<int>(out - m_digits);
}

bool DecimalExpansion::FractionIsZero() const {
    return m_smallFraction ? m_fraction == 0 : m_lowWord >= m_wordCount;
}

// Multiplies the fraction by factor, returns the whole part and keeps the rest as the new
// fraction. 0.75 is held as 3 over 4: factor 10 gives 30, so 7 is returned and 2 stays; the next
// 20 gives 5 and leaves 0.
uint32_t DecimalExpansion::MultiplyFraction(uint32_t factor) {
    if (m_smallFraction) {
        if (m_fraction == 0) return 0;
        const u128 product = u128(m_fraction) * factor;
        if (m_fractionBits == 64) {
            m_fraction = static_cast<uint64_t>(product);
            return static_cast<uint32_t>(product >> 64);
        }
        m_fraction = static_cast<uint64_t>(product) & ((uint64_t(1) << m_fractionBits) - 1);
        return static_cast<uint32_t>(product >> m_fractionBits);
    }
    // Words below the lowest non-zero one stay zero under multiplication.
    uint64_t carry = 0;
    for (int i = m_lowWord; i < m_wordCount; ++i) {
        const uint64_t current = uint64_t(m_words[i]) * factor + carry;
        m_words[i] = static_cast<uint32_t>(current);
        carry = current >> 32;
    }
    while (m_lowWord < m_wordCount && m_words[m_lowWord] == 0) ++m_lowWord;
    return static_cast<uint32_t>(carry);
}

int SignificantDigits(DecimalExpansion& expansion, int count, char* out) {
    int written = 0;
    int exponent = expansion.IntegerLength();
    if (exponent > 0) {
        const int take = exponent < count ? exponent : count;
        for (int i = 0; i < take; ++i) out[i] = expansion.IntegerDigits()[i];
        written = take;
    } else if (count > 0) {
        // Skip the zeros after the point nine at a time.
        for (;;) {
            uint32_t chunk = expansion.NextFractionChunk();
            if (chunk == 0) {
                exponent -= 9;
                if (expansion.FractionIsZero()) break;  // not reached for a positive value
                continue;
            }
            char nine[9];
            for (int i = 8; i >= 0; --i) {
                nine[i] = static_cast<char>('0' + chunk % 10);
                chunk /= 10;
            }
            int first = 0;
            while (nine[first] == '0') ++first;
            // 2^-9 is 0.001953125: its chunk has two leading zeros, so the digits start at 1953125
            // and the exponent is -2.
            exponent -= first;
            for (int i = first; i < 9 && written < count; ++i) out[written++] = nine[i];
            break;
        }
    }
    while (written < count) out[written++] = static_cast<char>('0' + expansion.NextFractionDigit());
    return exponent;
}

// Carries leftwards through nines: "1299" becomes "1300" and returns false, "99" becomes "00" and
// returns true.
bool IncrementDigits(char* digits, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

}  // namespace zelvar::util::detail
