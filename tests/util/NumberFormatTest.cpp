/*
 * Checks the conversion of numbers to text by pattern, the helpers built around it, and the
 * functions that test or intersect Variant numbers. Where it can, it compares the output with a
 * separate model: integer arithmetic on cents, snprintf, or the exact binary expansion of the
 * value. Since the decimal separator comes from session settings, some tests repeat their checks
 * with a comma installed through ScopedFormatSettings.
 */
#include "util/NumberFormat.h"

#include "util/DecimalExpansion.h"

#include "util/Exceptions.h"
#include "util/Format.h"
#include "util/FormatSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zelvar::util;

namespace {

TFormatSettings commaDecimals() {
    // Works on a copy, so the session keeps its own separators until a test installs the result.
    TFormatSettings settings = FormatSettings();
    settings.DecimalSeparator = u',';
    settings.ThousandSeparator = u'.';
    return settings;
}

// Rounded half away from zero in integers: the independent model of the patterns below.
long long roundHundredths(long long hundredths) {
    // Adding 50 before the integer division rounds halves up in magnitude: 150 gives 200 / 100 =
    // 2, 149 gives 1. The sign is put back afterwards, so -150 gives -2.
    const long long magnitude = (std::llabs(hundredths) + 50) / 100;
    return hundredths < 0 ? -magnitude : magnitude;
}

}  // namespace

// The interface file writes each amount with "######"; amounts arrive as cents.
TEST(FormatFloatAsUsed, SixHashesRoundAmountsHalfAwayFromZeroAndLeaveZeroEmpty) {
    int failures = 0;
    const auto check = [&](long long cents) {
        // Amounts ending in 50 cents are exact in binary, so the halves reach FormatFloat as true
        // ties.
        const long double amount = static_cast<long double>(cents) / 100.0L;
        const long long rounded = roundHundredths(cents);
        // Amounts from -49 to 49 cents round to 0, for which this pattern writes nothing, not even
        // a minus sign.
        const std::string expected = rounded == 0 ? std::string() : std::to_string(rounded);
        const std::string actual = FormatFloat(QStringLiteral("######"), amount).toStdString();
        // The counter moves only on a mismatch, and only the first ten are reported, although the
        // sweep runs to its end.
        if (actual != expected && failures++ < 10)
            ADD_FAILURE() << cents << " cents: '" << actual << "', expected '" << expected << "'";
    };
    for (long long cents = -300'000; cents <= 300'000; ++cents) check(cents);
    // Large amounts just below and exactly on a half, and two whose rounding carries through a row
    // of nines.
    for (long long cents : {123'456'789'012'349LL, 123'456'789'012'350LL, -99'999'999'999'950LL, 4'999'999'999'999LL})
        check(cents);
}

TEST(FormatFloatAsUsed, ZeroPatternAlwaysShowsADigit) {
    for (long long cents = -20'000; cents <= 20'000; ++cents) {
        const long double amount = static_cast<long double>(cents) / 100.0L;
        // -49 cents must give "0" without a sign, as the integer model does.
        ASSERT_EQ(FormatFloat(QStringLiteral("0"), amount).toStdString(), std::to_string(roundHundredths(cents)))
            << cents << " cents";
    }
}

TEST(FormatFloatAsUsed, ZeroZeroHashGivesAtLeastThreeDigits) {
    for (int n = 0; n <= 1200; ++n) {
        char expected[16];
        // Three digits is a minimum, not a limit: 7 gives "007" and 1200 stays "1200".
        std::snprintf(expected, sizeof expected, "%03d", n);
        ASSERT_EQ(FormatFloat(QStringLiteral("00#"), n).toStdString(), expected);
    }
}

TEST(FormatearFloat, GivesTheNumberAsThePatternRoundedIt) {
    // The value is formatted and the text read back as a number, so the result is what the pattern
    // shows: 2.676 becomes "2.68" and then 2.68.
    EXPECT_EQ(FormatearFloat(QStringLiteral("0.00"), 2.676L), 2.68L);
    EXPECT_EQ(FormatearFloat(QStringLiteral("0.0"), 2.25L), 2.3L);
    EXPECT_EQ(FormatearFloat(QStringLiteral("0"), -2.5L), -3.0L);
    EXPECT_EQ(FormatearFloat(QStringLiteral("0.0"), 12.34L), 12.3L);
    EXPECT_EQ(FormatearFloat(QStringLiteral("######"), 1234.5L), 1235.0L);

    // With a comma the text is "2,68", so formatting and reading back must use the same separator.
    ScopedFormatSettings comma(commaDecimals());
    EXPECT_EQ(FormatearFloat(QStringLiteral("0.00"), 2.676L), 2.68L);
}

TEST(FormatearFloat, FailsWhenTheTextDoesNotReadBack) {
    // A pattern may write text that is no number to the converter, such as a thousands separator
    // or a currency word. The call then raises instead of returning the unrounded value.
    EXPECT_THROW(FormatearFloat(QStringLiteral("#,##0.00"), 1234.5L), EConvertError);
    EXPECT_THROW(FormatearFloat(QStringLiteral("0.00 'Bs'"), 1.0L), EConvertError);
    EXPECT_THROW(FormatearFloat(QStringLiteral("######"), 0.0L), EConvertError);  // empty text
}

TEST(FormatearNumero, WritesTheWholePartSeparatorAndFixedDecimals) {
    struct Case {
        long double number;
        const char* separator;
        int16_t decimals;
        const char* expected;
    };
    // Rounding comes before the split into whole part and decimals, so 12.999 becomes 13.00 and
    // not 12.100. The separator is written even with no decimals, as in "13.", and a negative
    // count of decimals acts like 0. A result that rounds to zero loses its minus sign.
    const std::vector<Case> cases = {
        {12.05L, ".", 2, "12.05"},
        {12.5L, ",", 2, "12,50"},
        {12.0L, ".", 2, "12.00"},
        {12.75L, ".", 2, "12.75"},
        {12.05L, "", 2, "1205"},
        {0.07L, ".", 2, "0.07"},
        {12.05, ".", 2, "12.05"},
        {1234567.891L, ".", 3, "1234567.891"},
        {3.14159L, ".", 4, "3.1416"},
        {12.5L, ".", 1, "12.5"},
        {0.125L, ".", 2, "0.13"},
        // A rounding that reaches a whole unit carries into the whole part.
        {12.999L, ".", 2, "13.00"},
        {0.9999L, "", 3, "1000"},
        {12.7L, ".", 0, "13."},
        {12.2L, "", 0, "12"},
        {12.2L, ".", -1, "12."},
        // Negative amounts keep one sign in front.
        {-12.05L, ".", 2, "-12.05"},
        {-0.5L, ".", 2, "-0.50"},
        {-12.999L, ".", 2, "-13.00"},
        {-0.001L, ".", 2, "0.00"},
        {1.5L, ".", 20, "1.50000000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<double>(c.number) << " '" << c.separator << "' " << c.decimals);
        EXPECT_EQ(FormatearNumero(c.number, QString::fromUtf8(c.separator), c.decimals).toStdString(), c.expected);
    }
}

TEST(FStFormatearFlotante, AlwaysWritesAPoint) {
    EXPECT_EQ(FStFormatearFlotante(1234.5L).toStdString(), "1234.5");
    ScopedFormatSettings comma(commaDecimals());
    EXPECT_EQ(FStFormatearFlotante(1234.5L).toStdString(), "1234.5");
    EXPECT_EQ(FStFormatearFlotante(-0.25L).toStdString(), "-0.25");
    EXPECT_EQ(FStFormatearFlotante(100.0L).toStdString(), "100");
    // The point was written without changing the session, which still has its comma.
    EXPECT_EQ(FormatSettings().DecimalSeparator.unicode(), u',');
}

TEST(FormatFloatDef, FormatsTheValueWhenItIsANumberAndTheDefaultOtherwise) {
    const QString pattern = QStringLiteral("0.00");
    EXPECT_EQ(FormatFloatDef(pattern, Variant(2.5), 9.0L).toStdString(), "2.50");
    EXPECT_EQ(FormatFloatDef(pattern, Variant(7), 9.0L).toStdString(), "7.00");
    EXPECT_EQ(FormatFloatDef(pattern, Variant(QStringLiteral("3.25")), 9.0L).toStdString(), "3.25");
    // Text that does not convert and Null both take the default, which goes through the same
    // pattern: 9 becomes "9.00".
    EXPECT_EQ(FormatFloatDef(pattern, Variant(QStringLiteral("tres")), 9.0L).toStdString(), "9.00");
    EXPECT_EQ(FormatFloatDef(pattern, Variant::Null(), 9.0L).toStdString(), "9.00");
    // An unassigned Variant converts to 0, so it counts as a number and the default is not used.
    EXPECT_EQ(FormatFloatDef(pattern, Variant(), 9.0L).toStdString(), "0.00");
}

TEST(EsNumero, AcceptsWhatConvertsToADouble) {
    EXPECT_TRUE(EsNumero(Variant(12)));
    EXPECT_TRUE(EsNumero(Variant(12.5)));
    EXPECT_TRUE(EsNumero(Variant(QStringLiteral("12.5"))));
    EXPECT_TRUE(EsNumero(Variant()));  // unassigned converts to 0
    EXPECT_FALSE(EsNumero(Variant(QStringLiteral("doce"))));
    EXPECT_FALSE(EsNumero(Variant(QString())));
    EXPECT_FALSE(EsNumero(Variant::Null()));

    // Text is judged by the session's separator, so "12,5" is a number only once the comma is
    // installed.
    ScopedFormatSettings comma(commaDecimals());
    EXPECT_TRUE(EsNumero(Variant(QStringLiteral("12,5"))));
}

TEST(IntersecRangNum, GivesTheCommonPartOrNulls) {
    const TArrayVar overlap = IntersecRangNum(Variant(1), Variant(10), Variant(5), Variant(20));
    // The result is the larger lower bound and the smaller upper bound: 1 to 10 and 5 to 20 share
    // 5 to 10.
    EXPECT_EQ(overlap[0].AsInteger(), 5);
    EXPECT_EQ(overlap[1].AsInteger(), 10);

    // Bounds are inclusive, so ranges that meet in one value share that value.
    const TArrayVar touching = IntersecRangNum(Variant(1), Variant(5), Variant(5), Variant(9));
    EXPECT_EQ(touching[0].AsInteger(), 5);
    EXPECT_EQ(touching[1].AsInteger(), 5);

    const TArrayVar inside = IntersecRangNum(Variant(2.5), Variant(3.5), Variant(1), Variant(10));
    EXPECT_EQ(inside[0].AsDouble(), 2.5);
    EXPECT_EQ(inside[1].AsDouble(), 3.5);

    // The larger lower bound 5 exceeds the smaller upper bound 4, so both elements are Null.
    const TArrayVar apart = IntersecRangNum(Variant(1), Variant(4), Variant(5), Variant(20));
    EXPECT_TRUE(apart[0].IsNull());
    EXPECT_TRUE(apart[1].IsNull());
}

TEST(IntersecRangNum, RaisesWhenBoundsCannotBeCompared) {
    EXPECT_THROW(IntersecRangNum(Variant(QStringLiteral("uno")), Variant(10), Variant(5), Variant(20)), EVariantError);
}

// Every pattern starts from the value's first 18 significant digits, rounded half away from
// zero on its exact binary expansion; amounts take a shorter way there, checked here digit
// for digit against the expansion on values spread over the whole range they cover.
TEST(FormatFloatDigits, EighteenSignificantDigitsAgreeWithTheExactExpansion) {
    // One digit before the point and 17 after it show all 18 significant digits, with the size
    // left to the exponent.
    const QString pattern = QStringLiteral("0.00000000000000000E+00");
    std::vector<long double> values = {1.0L,    9.999999999999999999L, 10.0L,  0.5L + 0.5L,
                                       1e17L,   999999999999999999.0L, 153.4L, 2.675L,
                                       1.0005L, 0x1p62L / 1e3L};
    // The fixed start makes each run test the same values. It must not be zero, because these
    // shifts and XORs would then yield zero for ever.
    uint64_t state = 0x2545F4914F6CDD1Du;
    for (int i = 0; i < 100'000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        const long double unit = static_cast<long double>(state >> 11) / 0x1p53L;  // [0, 1)
        // A random exponent spreads the values evenly over the powers of ten from 1 up to 10^18.
        // The next line adds amounts in whole cents.
        values.push_back(std::pow(10.0L, 18.0L * unit));
        values.push_back(static_cast<long double>(static_cast<int64_t>(state % 2'000'000'000'000LL)) / 100.0L + 1.0L);
    }
    for (const long double v : values) {
        zelvar::util::detail::DecimalExpansion expansion(v);
        char cut[19];
        int point = zelvar::util::detail::SignificantDigits(expansion, 19, cut);
        // Digit 19 alone decides the rounding of the 18 before it. If they are all nines the carry
        // leaves the front, so the digits become 1 and zeros and the point moves one place right.
        if (cut[18] >= '5' && zelvar::util::detail::IncrementDigits(cut, 18)) {
            cut[0] = '1';
            ++point;
        }
        // point counts the digits before the decimal point: 153.4 has three, so its exponent is 2.
        const int exponent = point - 1;
        char expected[40];
        // cut has no terminating zero. The precision of 17 ends the read before the rounding digit
        // and inside the array.
        std::snprintf(expected, sizeof expected, "%c.%.17sE%c%02d", cut[0], cut + 1, exponent < 0 ? '-' : '+',
                      std::abs(exponent));
        ASSERT_EQ(FormatFloat(pattern, v).toStdString(), expected) << static_cast<double>(v);
    }
}
