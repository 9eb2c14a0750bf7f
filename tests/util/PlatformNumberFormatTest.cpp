/*
 * Checks how floating-point numbers become text: FormatFloat and AppendFormatFloat by pattern,
 * FloatToStr in the general form. Small tables, mostly run through ExpectRows, pin down single
 * rules. Larger runs compare many generated values with an independent result, either the C
 * library's printf or FormatFloatByDigits, and use fixed seeds so that a failure can be repeated.
 * Values travel as long double and are rounded on their first 18 significant digits, so small
 * errors in a literal can change the text.
 */
#include "tests/support/Printers.h"
#include "util/Exceptions.h"
#include "util/Format.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace zelvar::util;

namespace {

// A literal without L is rounded to double first and keeps that error when widened here, so
// 129809.495 and 129809.495L are different values.
struct PatternRow {
    const char* format;
    long double value;
    const char* expected;
};

void ExpectRows(std::initializer_list<PatternRow> rows, const TFormatSettings& fs = TFormatSettings()) {
    for (const PatternRow& r : rows)
        EXPECT_EQ(QString::fromUtf8(r.expected), FormatFloat(QString::fromUtf8(r.format), r.value, fs))
            << "format " << r.format << " value " << static_cast<double>(r.value);
}

}  // namespace

// '#' shows a digit only if there is one, '0' forces it: 0.4 under "######" rounds to zero and
// leaves an empty text. Integer digits without a placeholder are kept, so ".00" turns 12.5 into
// 12.50.
TEST(FormatFloat, DigitPlaceholders) {
    ExpectRows({
        {"######", 0.5L, "1"},
        {"######", -0.5L, "-1"},
        {"######", 0.4L, ""},
        {"######", 153.4L, "153"},
        {"######", 1234567890.0L, "1234567890"},
        {"0", 2.5L, "3"},
        {"0", 0.0L, "0"},
        {"00000", 42.0L, "00042"},
        {"0.00", 12.0L, "12.00"},
        {"0.00", -12.5L, "-12.50"},
        {"0.##", 1.0L, "1"},
        {"0.##", 1.5L, "1.5"},
        {"#.##", 0.5L, ".5"},
        {"#.##", 0.0L, ""},
        {"##0.0#", 1.0L / 3, "0.33"},
        {".00", 12.5L, "12.50"},
        {"0", 1e20L, "1E20"},  // beyond the 18-digit form: the general form
        {"#,##0.00", -1e18L, "-1E18"},
        {"#,##0.00", 999999999999999999.0L, "999,999,999,999,999,999.00"},
        {"0.000", 1e-300L, "0.000"},
    });
}

// The value is read as its first 18 significant digits (rounded half away from zero),
// and those are rounded half away from zero to the shown places.
TEST(FormatFloat, RoundsHalfAwayFromZeroOnTheEighteenDigitForm) {
    // Rounding happens twice. The 18 digits of 2.675L are 2.67500000000000000, although its exact
    // value is a little lower, so it gives 2.68; the nearest double reads 2.67499999999999982 and
    // gives 2.67. The expected texts therefore rely on a long double more precise than a double.
    ExpectRows({
        {"0.00", 0.125L, "0.13"},
        {"0.00", -0.125L, "-0.13"},
        {"0.00", 0.375L, "0.38"},
        {",0.00", 129809.495, "129,809.49"},            // double: 129809.494999999995|34...
        {",0.00", 129809.495L, "129,809.50"},           // extended: 129809.494999999999|997...
        {"0.00", 2.675L, "2.68"},                       // 2.67499999999999999|98...
        {"0.00", static_cast<double>(2.675L), "2.67"},  // 2.67499999999999982|2...
        {"0.00", 1.005, "1.00"},
        {"0.0", 0.05, "0.1"},  // 0.05000000000000000277...
        {"0.0", 0.15, "0.1"},  // 0.14999999999999999444...
        {"0.0", 0.25, "0.3"},
        {"0.0", 0.35, "0.3"},  // 0.34999999999999997779...
        {"0", 1.5L, "2"},
        {"0", -2.5L, "-3"},
        {"0", 0.49999999999999999995L, "1"},  // 0.500000000000000000 in 18 digits
        {"0", 0.4999999999999999L, "0"},
        {"0.0", 9.96L, "10.0"},
        {"#,##0", 999999.5L, "1,000,000"},
        {"0.00E+00", 2.675L, "2.68E+00"},
        {"0.0E+0", 1e300L, "1.0E+300"},
    });
}

TEST(FormatFloat, AgreesWithTheExactDigitsOfTheCLibrary) {
    // printf reads the exact binary value too, but sends ties to even: there the value
    // nudged outward gives the half-away-from-zero answer. Where the shown digits and the
    // one that decides stay within 17 significant digits, and no run of nines up to the
    // 18th can carry into them, the 18-digit form rounds as the exact value does.
    std::mt19937_64 random(20240305);
    std::uniform_real_distribution<long double> mantissa(1.0L, 10.0L);
    std::uniform_int_distribution<int> exponent(-12, 17), decimals(0, 6), sign(0, 1);
    char exact[256], expected[256];
    int compared = 0;
    for (int n = 0; n < 20000; ++n) {
        long double value = mantissa(random) * std::pow(10.0L, exponent(random));
        // Eighths are exact in binary, so .125 at two places or .5 at none is a true tie.
        if (n % 3 == 0) value = std::round(value * 8.0L) / 8.0L;  // many exact ties
        if (sign(random)) value = -value;
        const int places = decimals(random);
        std::snprintf(exact, sizeof exact, "%.120Lf", std::fabs(value));
        const std::string digits(exact);
        // Index of the first digit not shown, the one that decides the rounding. For "12.345" with
        // one place the point is at 2, so cut is 4, the position of the 4.
        const size_t cut = digits.find('.') + 1 + size_t(places);
        const size_t first = digits.find_first_not_of("0.");
        if (first == std::string::npos) continue;
        std::string significant;  // from the first non-zero digit to the deciding one
        for (size_t i = first; i <= cut; ++i)
            if (digits[i] != '.') significant += digits[i];
        if (significant.size() > 17) continue;
        std::string upTo18;
        for (size_t i = cut + 1; i < digits.size() && significant.size() + upTo18.size() < 18; ++i)
            if (digits[i] != '.') upTo18 += digits[i];
        // A deciding 4 followed by nines can become a 5 in the 18-digit form, while the exact
        // value still rounds down.
        if (upTo18.find_first_not_of('9') == std::string::npos) continue;
        const bool tie = digits[cut] == '5' && digits.find_first_not_of('0', cut + 1) == std::string::npos;
        // One step away from zero breaks the tie, so printf gives 0.13 for 0.125 instead of the
        // even 0.12.
        const long double outward = std::nextafter(value, value < 0 ? -INFINITY : INFINITY);
        if (tie && std::fabs(outward - value) >= std::pow(10.0L, -places))
            continue;  // the nudge would pass the next digit
        const long double shown = tie ? outward : value;
        std::snprintf(expected, sizeof expected, "%.*Lf", places, shown);
        std::string want(expected);
        // printf writes -0.00 for a small negative value, while FormatFloat gives zero no sign.
        if (want.find_first_not_of("-0.") == std::string::npos && want[0] == '-') want.erase(0, 1);
        const QString pattern = places == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(places, u'0');
        ASSERT_EQ(want, FormatFloat(pattern, value, TFormatSettings()).toStdString())
            << exact << " with " << places << " places";
        ++compared;
    }
    // Makes sure that the skips above have not eaten up the sample and left the test passing on
    // few values.
    EXPECT_GT(compared, 10000);
}

// The section is chosen by the rounded value, not the raw one: -0.01 at one place is 0.0 and takes
// the zero section, and -0.3 under "0;(0)" gets no brackets.
TEST(FormatFloat, AValueThatRoundsToZeroHasNoSign) {
    ExpectRows({
        {"0.00", -0.001L, "0.00"},
        {"######", -0.4L, ""},
        {"0", -0.0L, "0"},
        {"0;(0)", -0.3L, "0"},
        {"0.0;(0.0);'nada'", -0.01L, "nada"},
    });
}

// A comma among the placeholders turns grouping on wherever it stands, and forced zeros are
// grouped too: 5 under "0,000" is 0,005. The minus goes before leading literal text, as in -$5.00.
TEST(FormatFloat, ThousandsGrouping) {
    ExpectRows({
        {"#,##0.00", 1234567.891L, "1,234,567.89"},
        {"#,##0.00", -1234567.891L, "-1,234,567.89"},
        {"#,##0.00", 999.0L, "999.00"},
        {"#,##0.00", 0.5L, "0.50"},
        {"#,0", 1234.0L, "1,234"},
        {"0,000", 5.0L, "0,005"},
        {"#,##0", 1e15L, "1,000,000,000,000,000"},
        {"$#,##0.00", -5.0L, "-$5.00"},
    });
    // In the pattern '.' and ',' keep their meaning; the settings change the characters that are
    // written.
    TFormatSettings comma;
    comma.DecimalSeparator = u',';
    comma.ThousandSeparator = u'.';
    ExpectRows({{"#,##0.00", 1234.5L, "1.234,50"}, {"0.0", -0.25L, "-0,3"}}, comma);
}

// A negative section supplies its own sign, so -7 under "0;<0>" is <7> without a minus.
TEST(FormatFloat, Sections) {
    ExpectRows({
        {"#,##0.00;(#,##0.00)", -1234.5L, "(1,234.50)"},
        {"#,##0.00;(#,##0.00)", 1234.5L, "1,234.50"},
        {"#,##0.00;(#,##0.00);'cero'", 0.0L, "cero"},
        {"0.00;(0.00);", 0.0L, "0.00"},  // empty zero section: the first one
        {"0.00;;'z'", -5.0L, "-5.00"},   // empty negative section: the first one, signed
        {"0.00;;'z'", 0.0L, "z"},
        {"0;-0;zero", 0.0L, "zero"},
        {"0;<0>", -7.0L, "<7>"},
    });
}

// Literals between placeholders keep their place counted from the right, and surplus digits go to
// the front: 1234567 under "000-00" is 12345-67. A ';' inside quotes does not split sections, and
// '%' does not multiply by 100.
TEST(FormatFloat, LiteralText) {
    ExpectRows({
        {"'#'0", 5.0L, "#5"},
        {"\"a;b\"0", 5.0L, "a;b5"},
        {"0' kg'", 12.0L, "12 kg"},
        {"000-00", 12345.0L, "123-45"},
        {"000-00", 1234567.0L, "12345-67"},
        {"[0.00]", 1.0L, "[1.00]"},
        {"0 %", 7.0L, "7 %"},
    });
}

// The integer placeholders set how many digits stand before the point: 12345 has one in 1.23E+04
// and two in 12.35E+03. E+ writes the exponent's sign both ways, E- writes just a minus. Rounding
// can carry into a new digit, so 9.999e9 becomes 1.00E+10 and not 10.00E+09.
TEST(FormatFloat, ExponentForms) {
    ExpectRows({
        {"0.00E+00", 12345.0L, "1.23E+04"},
        {"00.00E+00", 12345.0L, "12.35E+03"},
        {"0.00E-00", 12345.0L, "1.23E04"},
        {"0.00E-00", 0.00012345L, "1.23E-04"},
        {"0.0e-0", 0.000123L, "1.2e-4"},
        {"0.000E+000", 1e-10L, "1.000E-010"},
        {"#.##E+0", 1.5e10L, "1.5E+10"},
        {"0.00E+00", 9.999e9L, "1.00E+10"},
        {"0.00E+00", 0.0L, "0.00E+00"},
        {"0.00E+00", -12345.0L, "-1.23E+04"},
        {"0.0E+0", 1e300L, "1.0E+300"},
    });
}

// An empty pattern means the general form, while NaN and the infinities ignore the pattern.
TEST(FormatFloat, SpecialValuesAndTheEmptyPattern) {
    ExpectRows({
        {"", 0.1L + 0.2L, "0.3"},
        {"", 90.0L, "90"},
        {"0.00", std::numeric_limits<long double>::quiet_NaN(), "NAN"},
        {"0.00", std::numeric_limits<long double>::infinity(), "INF"},
        {"0.00", -std::numeric_limits<long double>::infinity(), "-INF"},
    });
}

TEST(FormatFloat, AppendsToALine) {
    QString line = QStringLiteral("A|");
    AppendFormatFloat(line, QStringLiteral("######"), 153.5L);
    line += u'|';
    AppendFormatFloat(line, QStringLiteral("0.00"), -2.0L);
    EXPECT_EQ(QStringLiteral("A|154|-2.00"), line);
}

TEST(FormatFloat, TheSameValueGivesTheSameTextWhateverPatternCameBefore) {
    // The parsed pattern is cached; switching patterns must not leak state.
    for (int i = 0; i < 3; ++i) {
        // Alternating the patterns would let a leftover grouping flag or count of places show in
        // the next text.
        EXPECT_EQ(QStringLiteral("1,234.50"), FormatFloat(QStringLiteral("#,##0.00"), 1234.5L));
        EXPECT_EQ(QStringLiteral("1235"), FormatFloat(QStringLiteral("######"), 1234.5L));
    }
}

// Patterns without fraction digits take their units straight from the binary value; they
// must give what the value's 18 digits give, on every kind of value: both signs, halves and
// the values just around them, the value just below a half that the 18-digit form rounds
// up, every count of digits up to 10^18 and past it, values that round to zero, NaN and
// infinities, under patterns with padding, grouping, sections and a decimal point.
TEST(FormatFloat, PatternsWithoutFractionDigitsAgreeWithTheEighteenDigitForm) {
    std::vector<long double> values = {0.0L,
                                       -0.0L,
                                       0.5L,
                                       0.49999999999999999999L,
                                       1.0L,
                                       1.4999999999999999999L,
                                       2.5L,
                                       9.5L,
                                       99.5L,
                                       999999.5L,
                                       129809.495L,
                                       1e15L,
                                       1e15L + 0.5L,
                                       4503599627370495.5L,
                                       1e17L - 0.5L,
                                       1e17L,
                                       1e17L + 0.5L,
                                       999999999999999999.0L,
                                       999999999999999999.5L,
                                       1e18L,
                                       1e18L - 0.0625L,
                                       0x1p63L,
                                       0x1p64L,
                                       1e300L,
                                       std::numeric_limits<long double>::max(),
                                       std::numeric_limits<long double>::min(),
                                       std::numeric_limits<long double>::denorm_min(),
                                       std::numeric_limits<long double>::quiet_NaN(),
                                       std::numeric_limits<long double>::infinity()};
    // Around each half and each threshold where the 18-digit form starts rounding up, for
    // every count of integer digits.
    for (int digits = 1; digits <= 18; ++digits) {
        // Smallest integer with this many digits. The four values picked from it share that count:
        // for 3 digits they are 100, 107, 300 and 999.
        const long double base = std::pow(10.0L, digits - 1);
        for (const long double integer : {base, base + 7.0L, 3.0L * base, 10.0L * base - 1.0L}) {
            // About here the 18 digits begin to read .5. With one integer digit 17 decimals are
            // left, so values from roughly 1.5 - 5e-18 upward read as 1.50000000000000000 and
            // round to 2.
            const long double threshold = integer + 0.5L - 0.5L * std::pow(10.0L, digits - 18);
            for (const long double around : {integer + 0.5L, threshold, integer, integer + 1.0L}) {
                long double v = around;
                // Four steps down and then nine values upward give the point itself and four
                // neighbours on either side, one representable step apart.
                for (int step = 0; step < 4; ++step) v = std::nextafter(v, 0.0L);
                for (int step = 0; step < 9; ++step, v = std::nextafter(v, 1e30L)) values.push_back(v);
            }
        }
    }
    std::mt19937_64 random(20240305);
    for (int n = 0; n < 5000; ++n) {
        // Spread over the binary exponents that matter, and amounts as cents.
        const long double unit = static_cast<long double>(random() >> 11) / 0x1p53L;
        // unit is a 53-bit fraction from 0 to just below 1, and the binary exponent runs from -70
        // to 69.
        values.push_back(std::ldexp(1.0L + unit, int(random() % 140) - 70));
        values.push_back(static_cast<long double>(static_cast<int64_t>(random() % 2'000'000'000'000LL)) / 100.0L);
        values.push_back(static_cast<long double>(static_cast<int64_t>(random() % 2'000'000'000LL)) / 100.0L * 1.001L);
    }
    // The size is taken first, because the loop appends to the vector it reads and would not end
    // if it asked for the size each time.
    const size_t count = values.size();
    for (size_t i = 0; i < count; ++i) values.push_back(-values[i]);

    TFormatSettings comma;
    comma.DecimalSeparator = u',';
    comma.ThousandSeparator = u'.';
    int failures = 0;
    for (const TFormatSettings& fs : {TFormatSettings(), comma}) {
        for (const char* pattern : {"######", "0", "#", "00#", "#,##0", "#,#", "0000000000000000000000000", "#.", "#;#",
                                    "#;;", "######;-0;''", "0;(0)", "#,##0;#,##0;'-'", "##'x'", "0E+0", "0.#", ".##"}) {
            const QString format = QString::fromUtf8(pattern);
            for (const long double v : values) {
                // Serves as the reference for both the returned text and the appended one, which
                // must also leave the "A|" in front untouched.
                const QString expected = zelvar::util::detail::FormatFloatByDigits(format, v, fs);
                QString line = QStringLiteral("A|");
                AppendFormatFloat(line, format, v, fs);
                const QString actual = FormatFloat(format, v, fs);
                // Over a million combinations pass through here, so reports stop after ten
                // mismatches; one is enough to fail the test.
                if ((actual != expected || line != QStringLiteral("A|") + expected) && failures++ < 10)
                    ADD_FAILURE() << "format " << pattern << " value " << static_cast<double>(v) << ": '"
                                  << actual.toStdString() << "', expected '" << expected.toStdString() << "'";
            }
        }
    }
}

TEST(FloatToStr, AgreesWithTheCLibrarysGeneralFormAwayFromTies) {
    std::mt19937_64 random(7);
    char text[128];
    for (int n = 0; n < 20000; ++n) {
        // Raw bit patterns reach the whole exponent range of a double, subnormals included, which
        // an even spread over an interval would hardly touch.
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value) || value == 0) continue;
        std::snprintf(text, sizeof text, "%.40Le", static_cast<long double>(std::fabs(value)));
        // text[0] is the first digit and text[1] the point, so text[16] is the 16th significant
        // digit, the first one dropped at 15. A 5 there followed by zeros is halfway, where printf
        // and FloatToStr may pick different neighbours.
        if (text[16] == '5' && std::string(text + 17, 24).find_first_not_of('0') == std::string::npos)
            continue;  // a tie
        std::snprintf(text, sizeof text, "%.15g", value);
        // "1.5e-05" is written "1.5E-5", "1e+20" is written "1E20".
        std::string want(text);
        const size_t e = want.find('e');
        if (e != std::string::npos) {
            const bool negative = want[e + 1] == '-';
            std::string exponent = want.substr(e + 2);
            // Strips leading zeros but keeps the last digit: "05" becomes "5" and "20" stays.
            exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
            want = want.substr(0, e) + 'E' + (negative ? "-" : "") + exponent;
        }
        ASSERT_EQ(want, FloatToStr(value, TFormatSettings()).toStdString()) << text;
    }
}

// Keeps 15 significant digits without trailing zeros. Plain notation covers 0.0001 up to below
// 1e15, judged after rounding: 999999999999999.5 rounds to 1e15 and is written 1E15.
TEST(FloatToStr, GeneralForm) {
    struct Row {
        long double value;
        const char* expected;
    } rows[] = {
        {90.0L, "90"},
        {123456789012.0L, "123456789012"},
        {0.1 + 0.2, "0.3"},
        {1e20L, "1E20"},
        {1e-5L, "1E-5"},
        {1.5e20L, "1.5E20"},
        {-1.5e-7L, "-1.5E-7"},
        {1e15L, "1E15"},
        {123456789012345.0L, "123456789012345"},
        {1234567890123456.0L, "1.23456789012346E15"},
        {999999999999999.5L, "1E15"},
        {1e14L, "100000000000000"},
        {0.0001L, "0.0001"},
        {0.00012345L, "0.00012345"},
        {1.0L / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {-1.5L, "-1.5"},
        {0.0L, "0"},
        {-0.0L, "0"},
        {100.0L, "100"},
        {12.5L, "12.5"},
        {5e-324, "4.94065645841247E-324"},
        {1e4000L, "1E4000"},
        {std::numeric_limits<long double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<long double>::infinity(), "INF"},
        {-std::numeric_limits<long double>::infinity(), "-INF"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(QString::fromUtf8(r.expected), FloatToStr(r.value, TFormatSettings()))
            << static_cast<double>(r.value);

    TFormatSettings comma;
    comma.DecimalSeparator = u',';
    EXPECT_EQ(QStringLiteral("1234,5"), FloatToStr(1234.5L, comma));
    EXPECT_EQ(QStringLiteral("1,5E-10"), FloatToStr(1.5e-10L, comma));
    // Widened to double, 0.1f is about 0.10000000149. Seven digits round the float's error away,
    // fifteen show it.
    EXPECT_EQ(QStringLiteral("0.1"), FormatGeneral(double(0.1f), 7, TFormatSettings()));
    EXPECT_EQ(QStringLiteral("0.100000001490116"), FloatToStr(double(0.1f), TFormatSettings()));
}
