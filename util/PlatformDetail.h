#pragma once
// Internals shared by the platform routines; not part of the library's interface.
#include <cmath>
#include <cstdint>

namespace zelvar::util::detail {

// Round to nearest, to even on tie: the rounding of the platform's conversions.
inline long double RoundHalfEven(long double x) {
    const long double whole = std::trunc(x);
    const long double rest = x - whole;  // exact
    if (rest > 0.5L || (rest == 0.5L && std::fmod(whole, 2.0L) != 0.0L)) return whole + 1.0L;
    if (rest < -0.5L || (rest == -0.5L && std::fmod(whole, 2.0L) != 0.0L)) return whole - 1.0L;
    return whole;
}

constexpr bool IsAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
constexpr bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}
constexpr char16_t ToUpperAscii(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}
constexpr char16_t ToLowerAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

}  // namespace zelvar::util::detail
