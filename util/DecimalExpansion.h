#pragma once
// Exact decimal digits of a binary floating-point value, for the number formatters:
// they round on the true expansion, not on a shortened one.
#include <cstdint>

namespace zelvar::util::detail {

class DecimalExpansion {
public:
    // magnitude: finite and not negative.
    explicit DecimalExpansion(long double magnitude);
    DecimalExpansion(const DecimalExpansion&) = delete;
    DecimalExpansion& operator=(const DecimalExpansion&) = delete;

    // ASCII digits of the integer part without leading zeros; empty when it is 0.
    const char* IntegerDigits() const { return m_digits + m_intBegin; }
    int IntegerLength() const { return IntegerEnd - m_intBegin; }

    // The following digits of the fraction, in order, exactly.
    int NextFractionDigit() { return static_cast<int>(MultiplyFraction(10)); }
    uint32_t NextFractionChunk() { return MultiplyFraction(1000000000u); }  // nine digits
    bool FractionIsZero() const;

private:
    uint32_t MultiplyFraction(uint32_t factor);
    void SetLargeInteger(uint64_t mantissa, int shift);

    static constexpr int IntegerEnd = 4940;  // enough for 2^16384
    static constexpr int MaxWords = 520;     // enough for a 16446-bit fraction
    char m_digits[IntegerEnd];
    int m_intBegin = IntegerEnd;
    bool m_smallFraction = true;
    uint64_t m_fraction = 0;  // small form: numerator over 2^m_fractionBits (<= 64)
    int m_fractionBits = 0;
    uint32_t m_words[MaxWords];  // large form: numerator over 2^(32 * m_wordCount), little-endian
    int m_wordCount = 0;
    int m_lowWord = 0;
};

// Writes the first `count` significant digits of a positive value (cut, not rounded)
// and returns X such that the value is 0.d1d2d3... * 10^X.
int SignificantDigits(DecimalExpansion& expansion, int count, char* out);

// Adds one unit in the last of `count` ASCII digits; true when all were nines (they
// become zeros and the carry is the caller's).
bool IncrementDigits(char* digits, int count);

}  // namespace zelvar::util::detail
