#pragma once
// 128-bit integers for exact sums and scaled comparisons; GCC and Clang have them on the
// 64-bit targets the suite builds for.
namespace zelvar::util {

#if defined(__SIZEOF_INT128__)
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;
#else
#error "a compiler with 128-bit integers (__int128) is needed"
#endif

// The magnitude of a value, also of the smallest one, whose negation would overflow.
constexpr UInt128 Magnitude(Int128 value) {
    return value < 0 ? static_cast<UInt128>(-(value + 1)) + 1 : static_cast<UInt128>(value);
}

// 10 to the n, for n from 0 to 38: the unit of a decimal scale.
constexpr Int128 Pow10(int n) {
    Int128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

}  // namespace zelvar::util
