#pragma once
// The suite's rounding rules for money amounts. Their floating-point steps are part of
// the stored results: extended is long double (80-bit), single is float.
#include <cmath>
#include <cstdint>
#include <limits>

namespace zelvar::util {

enum TTipoRedondeo : uint8_t {
    trNormal = 0,     // to the nearest, halves up
    trPorArriba = 1,  // up
    trPorAbajo = 2,   // down
};

// To a multiple of 10^pSmPotenciaDiez (the power held as a single), halves up;
// negative numbers are truncated toward zero.
long double RedondearFloat(long double pExNumero, int16_t pSmPotenciaDiez);

// To a multiple of pNumeroDeRedondeo in the direction pTipoRedondeo; negative numbers are
// left as they are. A unit of zero raises EZeroDivide (EInvalidOp for 0 / 0).
long double RedondearValor(long double pNumeroARedondear, int32_t pNumeroDeRedondeo, TTipoRedondeo pTipoRedondeo);

// Two decimals: the cents go up when the rest, read as tenths of a cent rounded to one
// digit (ties to even), reaches 5; then a final half-up rounding to two decimals.
long double RedondearVenez(long double pExNumero);

namespace detail {
// std::trunc of an extended without the x87 control-word switches that truncl costs:
// adding and removing 2^63 rounds to the nearest integer in the default rounding mode,
// and a result above the magnitude steps back by one.
inline long double TruncateExtended(long double value) {
    if constexpr (std::numeric_limits<long double>::digits != 64) return std::trunc(value);
    constexpr long double twoTo63 = 0x1p63L;
    const long double magnitude = value < 0.0L ? -value : value;
    if (!(magnitude < twoTo63) || value == 0.0L)
        return value;  // already whole, or infinite or NaN; zero keeps its sign
    long double whole = (magnitude + twoTo63) - twoTo63;
    if (whole > magnitude) whole -= 1.0L;
    return value < 0.0L ? -whole : whole;
}

// std::nearbyint of an extended in the default rounding mode (ties to even), by the same
// addition of 2^63, without the saving of the floating-point state that nearbyintl does.
inline long double RoundToEvenExtended(long double value) {
    if constexpr (std::numeric_limits<long double>::digits != 64) return std::nearbyint(value);
    constexpr long double twoTo63 = 0x1p63L;
    const long double magnitude = value < 0.0L ? -value : value;
    if (!(magnitude < twoTo63) || value == 0.0L) return value;
    const long double whole = (magnitude + twoTo63) - twoTo63;
    return value < 0.0L ? -whole : whole;
}
}  // namespace detail

}  // namespace zelvar::util
