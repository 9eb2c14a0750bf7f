/*
 * Checks three rounding functions for amounts and the two extended-precision helpers,
 * TruncateExtended and RoundToEvenExtended. The amount functions are tested with tables of chosen
 * numbers, near ties above all, and with inputs that must raise floating-point exceptions. The
 * helpers are compared with std::trunc and std::nearbyint on hand-picked edge values plus 200,000
 * generated ones. Literals such as 1e400L and 0x1p-16440L need a long double with the range of the
 * 80-bit extended format.
 */
#include "util/Rounding.h"

#include "util/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace zelvar::util;

// Results are compared bit for bit: they become stored payroll amounts.

TEST(RedondearFloat, RoundsHalfUpToAPowerOfTenHeldAsASingle) {
    struct Case {
        long double number;
        // The exponent of the rounding position: 1 rounds to tens (125 gives 130), -2 to
        // hundredths. If the position lies far above the number the result is zero, as with 15 at
        // 10^10.
        int16_t power;
        // Written as a count times the single power because the function multiplies back by that
        // same single. 1000.0L * 0.001f is slightly above 1, so a plain 1.0L would not compare
        // equal.
        long double expected;
    };
    const std::vector<Case> cases = {
        {2.675L, -2, 268.0L * 0.01f},  // the single 10^-2 is below 0.01: the half rounds up
        {0.25L, -1, 2.0L * 0.1f},      // the single 10^-1 is above 0.1: the half rounds down
        {1.0005L, -3, 1000.0L * 0.001f},
        {125.0L, 1, 130.0L},
        {124.0L, 1, 120.0L},
        {2.5L, 0, 3.0L},
        {2.4999L, 0, 2.0L},
        {-2.7L, 0, -2.0L},  // negatives are truncated toward zero
        {-2.5L, 0, -2.0L},
        {1234567.0L, 3, 1235000.0L},
        {0.0L, -2, 0.0L},
        {15.0L, 10, 0.0L},
        {5e9L, 10, 1e10L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<double>(c.number) << " at 10^" << c.power);
        EXPECT_EQ(RedondearFloat(c.number, c.power), c.expected);
    }
}

// The steps are a division by the single power and a multiplication back. 10^-50 is below the
// smallest single and becomes zero, so 1 / 0 is a zero divide and 0 / 0 is invalid. 10^40 is above
// the largest single, about 3.4e38, and becomes infinite: 1 divided by it is 0, and 0 times
// infinity is invalid.
TEST(RedondearFloat, RaisesTheFloatingPointErrorsOfItsSteps) {
    EXPECT_THROW(RedondearFloat(1.0L, -50), EZeroDivide);  // the single power is zero
    EXPECT_THROW(RedondearFloat(0.0L, -50), EInvalidOp);
    EXPECT_THROW(RedondearFloat(1.0L, 40), EInvalidOp);  // 0 times an infinite power
    EXPECT_THROW(RedondearFloat(std::numeric_limits<long double>::quiet_NaN(), 0), EInvalidOp);
    EXPECT_THROW(RedondearFloat(std::numeric_limits<long double>::infinity(), 0), EInvalidOp);
    // Dividing the largest long double by about 0.01 leaves the extended range.
    EXPECT_THROW(RedondearFloat(std::numeric_limits<long double>::max(), -2), EOverflow);
}

TEST(RedondearValor, RoundsToAMultipleOfTheUnitInTheChosenDirection) {
    struct Case {
        long double number;
        int32_t unit;
        // Applied to the quotient number / unit: 1250 / 100 is 12.5, which trNormal takes up to 13
        // units, or 1300. trPorArriba takes any fraction up (12.01 gives 13) but leaves a whole
        // quotient alone; trPorAbajo drops the fraction.
        TTipoRedondeo mode;
        long double expected;
    };
    const std::vector<Case> cases = {
        {1250.0L, 100, trNormal, 1300.0L},
        {1249.99L, 100, trNormal, 1200.0L},
        {1201.0L, 100, trPorArriba, 1300.0L},
        {1200.0L, 100, trPorArriba, 1200.0L},
        {1299.0L, 100, trPorAbajo, 1200.0L},
        {7.5L, 5, trNormal, 10.0L},
        {7.4L, 5, trNormal, 5.0L},
        {1200.0L, 100, trPorAbajo, 1200.0L},
        {0.01L, 1000, trPorArriba, 1000.0L},
        {12.5L, -5, trNormal, 12.5L},  // a negative quotient is left as it is
        {-1250.0L, 100, trNormal, -1250.0L},
        {-1250.0L, 100, trPorArriba, -1250.0L},
        {-1250.0L, 100, trPorAbajo, -1250.0L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<double>(c.number) << " by " << c.unit << " mode "
                                        << int(c.mode));
        EXPECT_EQ(RedondearValor(c.number, c.unit, c.mode), c.expected);
    }
}

TEST(RedondearValor, TakesTheQuotientAsADouble) {
    // 1e16 + 0.5 is exact in extended but rounds to the double 1e16, whose fraction is zero.
    EXPECT_EQ(RedondearValor(1e18L + 50.0L, 100, trNormal), 1e18L);
    // Rounding up has no effect here because the fraction is gone before the mode is applied; an
    // extended quotient would give 1e18 + 100.
    EXPECT_EQ(RedondearValor(1e18L + 50.0L, 100, trPorArriba), 1e18L);
}

// Dividing a nonzero number by zero is a zero divide, also for a negative number, while 0 / 0 is
// an invalid operation.
TEST(RedondearValor, AUnitOfZeroRaisesTheDivisionError) {
    EXPECT_THROW(RedondearValor(1250.0L, 0, trNormal), EZeroDivide);
    EXPECT_THROW(RedondearValor(-1.0L, 0, trPorArriba), EZeroDivide);
    EXPECT_THROW(RedondearValor(0.0L, 0, trNormal), EInvalidOp);
}

TEST(RedondearValor, AQuotientBeyondADoubleOverflows) {
    // 1e400 fits an extended but is beyond the largest double, about 1.8e308, so narrowing the
    // quotient overflows.
    EXPECT_THROW(RedondearValor(1e400L, 1, trNormal), EOverflow);
}

TEST(RedondearVenez, DecidesTheCentsOnTheRoundedThirdDecimal) {
    struct Case {
        long double number, expected;
    };
    const std::vector<Case> cases = {
        {12.345L, 12.35L},
        {12.344L, 12.34L},
        {12.3449L, 12.35L},
        {12.3445L, 12.34L},  // tie to even
        {12.34451L, 12.35L},
        {1.0049L, 1.01L},
        {1.00449L, 1.0L},
        {-12.345L, -12.35L},
        {-12.3449L, -12.34L},
        {12.0L, 12.0L},
        {0.005L, 0.01L},
        {0.0049L, 0.01L},
        {0.995L, 1.0L},
        {99.999L, 100.0L},
        {12.3455L, 12.35L},
        {-0.005L, -0.01L},
        {123456789.125L, 123456789.13L},
        {0.0L, 0.0L},
        // The third decimal is F * 10 in extended: for these, F is the double just above
        // 0.45, and only a product rounded to double would read the tie 4.5.
        {0.0145L, 0.02L},
        {0.0045L, 0.01L},
        {7.0145L, 7.02L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<double>(c.number));
        EXPECT_EQ(RedondearVenez(c.number), c.expected);
    }
}

TEST(RedondearVenez, RejectsNumbersThatDoNotTruncateToA64BitInteger) {
    // The signed 64-bit limit is about 9.22e18. Going past it counts as an invalid operation, not
    // an overflow.
    EXPECT_THROW(RedondearVenez(1e19L), EInvalidOp);
    EXPECT_THROW(RedondearVenez(-1e19L), EInvalidOp);
    EXPECT_THROW(RedondearVenez(std::numeric_limits<long double>::quiet_NaN()), EInvalidOp);
    EXPECT_THROW(RedondearVenez(std::numeric_limits<long double>::infinity()), EInvalidOp);
}

TEST(TruncateExtended, MatchesTheLibraryTruncationOnEveryKindOfValue) {
    std::vector<long double> values = {0.0L,
                                       -0.0L,
                                       0.5L,
                                       -0.5L,
                                       1.0L,
                                       -1.0L,
                                       1.5L,
                                       -2.75L,
                                       0x1p62L + 0.5L,
                                       0x1p63L,
                                       -0x1p63L,
                                       0x1p64L,
                                       1e300L,
                                       -1e-300L,
                                       0x1p-16440L,
                                       std::numeric_limits<long double>::max(),
                                       std::numeric_limits<long double>::denorm_min(),
                                       std::numeric_limits<long double>::infinity(),
                                       -std::numeric_limits<long double>::infinity()};
    // A fixed seed makes the values the same on each run. It must be nonzero, since these shifts
    // and xors would keep a zero state at zero.
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 200'000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        // Gives exponents from -70 to 69, so the values run from tiny fractions to numbers too
        // large to have any.
        const int exponent = static_cast<int>(state % 140) - 70;
        // The upper 63 bits form a fraction in [0, 1), exact in a 64-bit significand, and the
        // lowest bit supplies the sign.
        values.push_back(std::ldexp(static_cast<long double>(state >> 1) / 0x1p63L, exponent) * ((state & 1) ? -1 : 1));
    }
    for (long double v : values) {
        const long double expected = std::trunc(v);
        const long double actual = detail::TruncateExtended(v);
        // ASSERT stops at the first mismatch instead of reporting thousands.
        ASSERT_EQ(actual, expected) << static_cast<double>(v);
        // Needed because -0.0 == 0.0 holds: truncating -0.5 must give negative zero, which the
        // equality above cannot tell from zero.
        ASSERT_EQ(std::signbit(actual), std::signbit(expected)) << static_cast<double>(v);
    }
    // Tested apart from the list because NaN is unequal to itself and would fail the loop.
    EXPECT_TRUE(std::isnan(detail::TruncateExtended(std::numeric_limits<long double>::quiet_NaN())));
}

TEST(RoundToEvenExtended, MatchesTheLibraryRoundingOnTiesAndEveryKindOfValue) {
    std::vector<long double> values = {0.0L,
                                       -0.0L,
                                       0.5L,
                                       -0.5L,
                                       1.5L,
                                       2.5L,
                                       -2.5L,
                                       4.5L,
                                       5.5L,
                                       9.4999L,
                                       0x1p62L + 0.5L,
                                       0x1p63L,
                                       -0x1p63L - 1.0L,
                                       1e300L,
                                       std::numeric_limits<long double>::denorm_min(),
                                       std::numeric_limits<long double>::infinity()};
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 200'000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        // Runs from -16 to 63, which keeps the magnitudes below 2^63, where an extended can still
        // hold a fraction to round.
        const int exponent = static_cast<int>(state % 80) - 16;
        values.push_back(std::ldexp(static_cast<long double>(state >> 1) / 0x1p63L, exponent) * ((state & 1) ? -1 : 1));
    }
    for (long double v : values) {
        // nearbyint follows the current rounding mode, so it rounds ties to even as long as the
        // default mode is in force.
        const long double expected = std::nearbyint(v);
        const long double actual = detail::RoundToEvenExtended(v);
        ASSERT_EQ(actual, expected) << static_cast<double>(v);
        ASSERT_EQ(std::signbit(actual), std::signbit(expected)) << static_cast<double>(v);
    }
}
