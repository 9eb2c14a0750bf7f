/*
 * Checks what callers see of Variant: the type tag a constructor picks, the conversions to
 * numbers, text, booleans and dates, the errors they raise, comparison, and arrays. The larger
 * tests are tables: a row pairs a variant with its expected result, and one loop sends the rows
 * through the same conversion or through Compare. The shared constant Fs supplies the format
 * settings for expectations written with a decimal point and day-first dates. The last test passes
 * no settings and checks that those of the session apply instead.
 */
#include "tests/support/Printers.h"
#include "util/Exceptions.h"
#include "util/Variant.h"

#include <cmath>
#include <limits>

using namespace zelvar::util;

namespace {

// Builds a Currency from its raw integer, which counts ten-thousandths: Cur(125000) is 12.5 and
// Cur(-1) is -0.0001. Starting from the integer keeps binary fractions out of the test values.
Currency Cur(int64_t scaled) {
    return Currency{scaled};
}

// Default-constructed, so the expected texts and parsed values below rest on the defaults of
// TFormatSettings: a point as decimal separator and dates as day/month/year. Changing those
// defaults breaks these tables.
const TFormatSettings Fs;

}  // namespace

// long double shares the Double tag with double, and narrow, UTF-16 and QString text share one
// String tag that prints as UnicodeString. The casts in the rows matter: a bare 1 is an int and
// would pick Integer rather than ShortInt, Byte or Word.
TEST(Variant, ConstructorsPickThePlatformTypes) {
    struct Row {
        Variant v;
        VarType type;
        // Used twice: as the exact spelling VarTypeName must return, and as the label of a failed
        // type check.
        const char* name;
    } rows[] = {
        {Variant(), VarType::Empty, "Empty"},
        {Variant::Null(), VarType::Null, "Null"},
        {Variant(short(1)), VarType::SmallInt, "SmallInt"},
        {Variant(1), VarType::Integer, "Integer"},
        {Variant(1.0f), VarType::Single, "Single"},
        {Variant(1.0), VarType::Double, "Double"},
        {Variant(1.0L), VarType::Double, "Double"},
        {Variant(Cur(1)), VarType::Currency, "Currency"},
        {Variant(TDateTime(1)), VarType::Date, "Date"},
        {Variant(true), VarType::Boolean, "Boolean"},
        {Variant(static_cast<signed char>(1)), VarType::ShortInt, "ShortInt"},
        {Variant(static_cast<unsigned char>(1)), VarType::Byte, "Byte"},
        {Variant(static_cast<unsigned short>(1)), VarType::Word, "Word"},
        {Variant(1u), VarType::LongWord, "LongWord"},
        {Variant(int64_t(1)), VarType::Int64, "Int64"},
        {Variant(uint64_t(1)), VarType::UInt64, "UInt64"},
        {Variant("text"), VarType::String, "UnicodeString"},
        {Variant(u"text"), VarType::String, "UnicodeString"},
        {Variant(QStringLiteral("text")), VarType::String, "UnicodeString"},
        {Variant(std::vector<Variant>{1, 2}), VarType::Array, "Array"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.type, r.v.Type()) << r.name;
        EXPECT_EQ(QString::fromUtf8(r.name), VarTypeName(r.v.Type()));
    }
    // Numeric and ordinal are separate properties. Booleans and dates convert to numbers, yet
    // neither counts as numeric; a boolean is ordinal, while a double is numeric but not ordinal.
    EXPECT_TRUE(Variant(1.5).IsNumeric());
    EXPECT_TRUE(Variant(Cur(1)).IsNumeric());
    EXPECT_FALSE(Variant(true).IsNumeric());
    EXPECT_FALSE(Variant(TDateTime(1)).IsNumeric());
    EXPECT_TRUE(Variant(true).IsOrdinal());
    EXPECT_FALSE(Variant(1.0).IsOrdinal());
}

// Ties go to the even neighbour whatever the source kind: 2.5 gives 2 and 3.5 gives 4, as double,
// as text ("2.5") or as currency (35000 units). Cur(-25001) is -2.5001, already past the tie, so
// it gives -3. Noon on day 45356 is also a tie and stays on the even 45356. Text may have a
// leading blank, a $ for hexadecimal ("$10" is 16) or an exponent, and true counts as -1.
TEST(Variant, ToIntegerRoundsHalfToEven) {
    struct Row {
        Variant v;
        int32_t expected;
    } rows[] = {
        {Variant(), 0},
        {Variant(true), -1},
        {Variant(false), 0},
        {Variant(short(5)), 5},
        {Variant(2.5), 2},
        {Variant(3.5), 4},
        {Variant(-2.5), -2},
        {Variant(-3.5), -4},
        {Variant(2.4999), 2},
        {Variant(1.5f), 2},
        {Variant("7.5"), 8},
        {Variant("2.5"), 2},
        {Variant(" 12"), 12},
        {Variant("$10"), 16},
        {Variant("1e3"), 1000},
        {Variant(Cur(25000)), 2},
        {Variant(Cur(35000)), 4},
        {Variant(Cur(-25001)), -3},
        {Variant(TDateTime(45356.5)), 45356},
        {Variant(uint64_t(42)), 42},
        {Variant("-2147483648"), INT32_MIN},
    };
    for (const Row& r : rows) EXPECT_EQ(r.expected, r.v.AsInteger(Fs)) << r.v.ToString(Fs).toStdString();
    // The value is 2^53 + 1, which a double cannot hold; a detour through double would give
    // 9007199254740992.
    EXPECT_EQ(9007199254740993LL, Variant("9007199254740993").AsInt64(Fs));  // whole text read exactly
}

// Covers widening to double and extended first, then scaling to Currency, where the result is
// checked in raw ten-thousandths to make the rounding visible.
TEST(Variant, ToNumberAndCurrency) {
    EXPECT_EQ(1.5, Variant("1.5").AsDouble(Fs));
    EXPECT_EQ(0.1, Variant(" 0.1 ").AsDouble(Fs));
    EXPECT_EQ(-1.0, Variant(true).AsDouble(Fs));
    EXPECT_EQ(12.3456, Variant(Cur(123456)).AsDouble(Fs));
    EXPECT_EQ(45356.25, Variant(TDateTime(45356.25)).AsDouble(Fs));
    EXPECT_EQ(0.0, Variant().AsDouble(Fs));
    // A single keeps its own binary value when widened, about 0.10000000149, and is not re-read as
    // the decimal 0.1.
    EXPECT_EQ(double(0.1f), Variant(0.1f).AsDouble(Fs));
    EXPECT_EQ(9007199254740993.0L, Variant(int64_t(9007199254740993)).AsExtended(Fs));  // no trip through double
    // The text has to be parsed at extended precision: where long double is wider than double, the
    // double nearest to 2.675 differs from 2.675L.
    EXPECT_EQ(2.675L, Variant("2.675").AsExtended(Fs));
    TFormatSettings comma;
    comma.DecimalSeparator = u',';
    EXPECT_EQ(1.5, Variant("1,5").AsDouble(comma));

    // 1.23456 is 12345.6 units, so the nearest is 12346. The rows after it sit on or beside a
    // half, where the double's exact binary value decides and only a true tie goes to even.
    EXPECT_EQ(12346, Variant(1.23456).AsCurrency(Fs).Scaled);
    EXPECT_EQ(1, Variant(0.00005).AsCurrency(Fs).Scaled);    // just above the half in binary
    EXPECT_EQ(1, Variant(0.00015).AsCurrency(Fs).Scaled);    // just below it
    EXPECT_EQ(3, Variant(0.00025).AsCurrency(Fs).Scaled);    // 0.000250000000000000005...
    EXPECT_EQ(312, Variant(0.03125).AsCurrency(Fs).Scaled);  // exactly 312.5 units: to even
    EXPECT_EQ(938, Variant(0.09375).AsCurrency(Fs).Scaled);  // exactly 937.5 units
    EXPECT_EQ(20000, Variant(2).AsCurrency(Fs).Scaled);
    EXPECT_EQ(123400, Variant("12.34").AsCurrency(Fs).Scaled);
    // The boolean goes through its numeric value -1, which is -10000 units.
    EXPECT_EQ(-10000, Variant(true).AsCurrency(Fs).Scaled);
    EXPECT_EQ(Cur(-5), Currency::FromDouble(-0.0005));
    // Called directly, the conversion raises EOverflow; the same 1e300 inside a Variant surfaces
    // as EVariantOverflowError, as ConversionsThatFail checks.
    EXPECT_THROW(Currency::FromDouble(1e300), EOverflow);
}

// Trailing zeros are dropped, so 12.5000 prints as 12.5 and 3.0000 as 3. A single prints in its
// own short form, 0.1, not the longer digits of its widened double. A date with no time part
// prints as the date alone and a value below one day as the time alone, so zero gives 00:00:00.
// The largest uint64_t must not turn negative.
TEST(Variant, ToTextAndBoolean) {
    struct Row {
        Variant v;
        const char* expected;
    } rows[] = {
        {Variant(), ""},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant(42), "42"},
        {Variant(static_cast<signed char>(-5)), "-5"},
        {Variant(1.5), "1.5"},
        {Variant(0.1f), "0.1"},
        {Variant(1e20), "1E20"},
        {Variant(Cur(125000)), "12.5"},
        {Variant(Cur(-1)), "-0.0001"},
        {Variant(Cur(30000)), "3"},
        {Variant(TDateTime(45356)), "05/03/2024"},
        {Variant(TDateTime(45356.5)), "05/03/2024 12:00:00"},
        {Variant(TDateTime(0.5)), "12:00:00"},
        {Variant(TDateTime(0)), "00:00:00"},
        {Variant("x"), "x"},
        {Variant(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
    };
    for (const Row& r : rows) EXPECT_EQ(QString::fromUtf8(r.expected), r.v.AsString(Fs)) << r.expected;
    // ToString accepts Null, whereas AsString raises for it. That makes ToString usable in the
    // failure messages of these tests.
    EXPECT_EQ(QString(), Variant::Null().ToString(Fs));
    TFormatSettings comma;
    comma.DecimalSeparator = u',';
    EXPECT_EQ(QStringLiteral("1,5"), Variant(1.5).AsString(comma));

    // Text is matched against true and false without regard to case or outer blanks, and otherwise
    // read as a number where nonzero means true. "0.5" gives true, so the number is not rounded to
    // an integer first.
    struct BoolRow {
        Variant v;
        bool expected;
    } bools[] = {
        {Variant("true"), true}, {Variant("FALSE"), false}, {Variant(" True "), true}, {Variant("0"), false},
        {Variant("2"), true},    {Variant("0.5"), true},    {Variant(0.0), false},     {Variant(), false},
        {Variant(-3), true},     {Variant(Cur(0)), false},
    };
    for (const BoolRow& r : bools) EXPECT_EQ(r.expected, r.v.AsBoolean(Fs)) << r.v.ToString(Fs).toStdString();
}

TEST(Variant, ToDate) {
    // The day comes first: this is 5 March 2024, day 45356 counted from 30 December 1899. The
    // fraction is the time of day, so 12:00 adds 0.5, and the seconds may be left out.
    EXPECT_EQ(45356.0, Variant("05/03/2024").AsDate(Fs).Value);
    EXPECT_EQ(45356.5, Variant("05/03/2024 12:00").AsDate(Fs).Value);
    // Plain numbers are taken as day counts unchanged, and an Empty variant becomes day 0.
    EXPECT_EQ(45356.0, Variant(45356).AsDate(Fs).Value);
    EXPECT_EQ(1.5, Variant(1.5).AsDate(Fs).Value);
    EXPECT_EQ(0.0, Variant().AsDate(Fs).Value);
    // A text that is no date is a variant conversion failure, not a text conversion one.
    EXPECT_EQ(zelvar::testing::MessageOf<EVariantTypeCastError>([&] { Variant("31/02/2023").AsDate(Fs); }),
              QString("Could not convert variant of type (UnicodeString) into type (Date)"));
}

// Two families of error are kept apart. A value with no reading in the target type raises
// EVariantTypeCastError, with a message naming the source and target tags; a value that can be
// read but does not fit raises EVariantOverflowError. The messages are compared whole, so their
// wording and type names are part of the contract.
TEST(Variant, ConversionsThatFail) {
    // Null is refused by these conversions, unlike Empty, which the tests above turn into zero or
    // false.
    const Variant null = Variant::Null();
    const Variant array(std::vector<Variant>{1});
    EXPECT_EQ(zelvar::testing::MessageOf<EVariantTypeCastError>([&] { null.AsInteger(Fs); }),
              QString("Could not convert variant of type (Null) into type (Integer)"));
    EXPECT_EQ(zelvar::testing::MessageOf<EVariantTypeCastError>([&] { null.AsDouble(Fs); }),
              QString("Could not convert variant of type (Null) into type (Double)"));
    // There is no separate extended tag, so the message names Double as the target.
    EXPECT_EQ(zelvar::testing::MessageOf<EVariantTypeCastError>([&] { null.AsExtended(Fs); }),
              QString("Could not convert variant of type (Null) into type (Double)"));
    EXPECT_EQ(zelvar::testing::MessageOf<EVariantTypeCastError>([&] { null.AsInt64(Fs); }),
              QString("Could not convert variant of type (Null) into type (Int64)"));
    EXPECT_EQ(zelvar::testing::MessageOf<EVariantTypeCastError>([&] { null.AsBoolean(Fs); }),
              QString("Could not convert variant of type (Null) into type (Boolean)"));
    EXPECT_EQ(zelvar::testing::MessageOf<EVariantTypeCastError>([&] { null.AsDate(Fs); }),
              QString("Could not convert variant of type (Null) into type (Date)"));
    EXPECT_EQ(zelvar::testing::MessageOf<EVariantTypeCastError>([&] { null.AsCurrency(Fs); }),
              QString("Could not convert variant of type (Null) into type (Currency)"));
    EXPECT_EQ(zelvar::testing::MessageOf<EVariantTypeCastError>([&] { null.AsString(Fs); }),
              QString("Could not convert variant of type (Null) into type (UnicodeString)"));
    EXPECT_EQ(zelvar::testing::MessageOf<EVariantTypeCastError>([&] { Variant("abc").AsInteger(Fs); }),
              QString("Could not convert variant of type (UnicodeString) into type (Integer)"));
    EXPECT_EQ(zelvar::testing::MessageOf<EVariantTypeCastError>([&] { Variant("").AsDouble(Fs); }),
              QString("Could not convert variant of type (UnicodeString) into type (Double)"));
    EXPECT_EQ(zelvar::testing::MessageOf<EVariantTypeCastError>([&] { Variant("yes").AsBoolean(Fs); }),
              QString("Could not convert variant of type (UnicodeString) into type (Boolean)"));
    EXPECT_EQ(zelvar::testing::MessageOf<EVariantTypeCastError>([&] { array.AsDouble(Fs); }),
              QString("Could not convert variant of type (Array) into type (Double)"));
    EXPECT_EQ(zelvar::testing::MessageOf<EVariantTypeCastError>([&] { array.AsString(Fs); }),
              QString("Could not convert variant of type (Array) into type (UnicodeString)"));
    // 3e9 is above the int32_t maximum of 2147483647. The 2^40 row repeats the check with an
    // integer source, where no rounding is involved.
    EXPECT_THROW(Variant(3e9).AsInteger(Fs), EVariantOverflowError);
    EXPECT_THROW(Variant(int64_t(1) << 40).AsInteger(Fs), EVariantOverflowError);
    EXPECT_THROW(Variant(std::numeric_limits<uint64_t>::max()).AsInt64(Fs), EVariantOverflowError);
    // NaN has no integer value and is reported as an overflow, not as a failed cast.
    EXPECT_THROW(Variant(std::nan("")).AsInt64(Fs), EVariantOverflowError);
    // The text is a readable number, so the failure concerns its range and not its type, unlike
    // "abc" above.
    EXPECT_THROW(Variant("1e30").AsInt64(Fs), EVariantOverflowError);
    EXPECT_THROW(Variant(1e300).AsCurrency(Fs), EVariantOverflowError);
}

// Null equals Null and is otherwise NotEqual, with no order. Empty acts as the neutral value of
// the other side, so it equals 0 and is greater than -1. Text facing a number is read as a number,
// and facing a date as a date; two texts compare by character. Integers compare by value: 2^53 + 1
// stays above the double 2^53, and the largest uint64_t is above -1 although their 64 bits match.
// True is -1, hence less than false.
TEST(Variant, CompareAcrossKinds) {
    using R = VariantRelation;
    struct Row {
        Variant a, b;
        VariantRelation expected;
    } rows[] = {
        {Variant(), Variant(), R::Equal},
        {Variant::Null(), Variant::Null(), R::Equal},
        {Variant::Null(), Variant(0), R::NotEqual},
        {Variant(0), Variant::Null(), R::NotEqual},
        {Variant::Null(), Variant(), R::NotEqual},
        {Variant::Null(), Variant(""), R::NotEqual},
        {Variant(1), Variant(1.0), R::Equal},
        {Variant(2), Variant(2.5), R::LessThan},
        {Variant(int64_t(9007199254740993)), Variant(9007199254740992.0), R::GreaterThan},
        {Variant(std::numeric_limits<uint64_t>::max()), Variant(int64_t(-1)), R::GreaterThan},
        {Variant(short(3)), Variant(static_cast<unsigned char>(3)), R::Equal},
        {Variant("abc"), Variant("abd"), R::LessThan},
        {Variant("a"), Variant("A"), R::GreaterThan},  // binary, case-sensitive
        {Variant("abc"), Variant("abc"), R::Equal},
        {Variant("10"), Variant(9), R::GreaterThan},  // the text is read as a number
        {Variant(9), Variant("10"), R::LessThan},
        {Variant("1.5"), Variant(1.5), R::Equal},
        {Variant(), Variant(0), R::Equal},
        {Variant(), Variant(""), R::Equal},
        {Variant(), Variant("a"), R::LessThan},
        {Variant(), Variant(-1), R::GreaterThan},
        {Variant(true), Variant(-1), R::Equal},
        {Variant(true), Variant(false), R::LessThan},
        {Variant(TDateTime(45356)), Variant(45356), R::Equal},
        {Variant(TDateTime(45356)), Variant("05/03/2024"), R::Equal},
        {Variant("06/03/2024"), Variant(TDateTime(45356)), R::GreaterThan},
        {Variant(Cur(15000)), Variant(1.5), R::Equal},
        {Variant(Cur(1000)), Variant(0.1), R::Equal},
        {Variant(Cur(20000)), Variant(2), R::Equal},
        {Variant(Cur(20001)), Variant(int64_t(2)), R::GreaterThan},
        {Variant(0.1f), Variant(0.1), R::GreaterThan},  // the single's own value
        {Variant(std::nan("")), Variant(std::nan("")), R::NotEqual},
    };
    int row = 0;
    for (const Row& r : rows) EXPECT_EQ(r.expected, r.a.Compare(r.b)) << "row " << row++;

    // The message names Double although the other side is an Integer, because text facing a number
    // is converted to Double.
    EXPECT_EQ(zelvar::testing::MessageOf<EVariantTypeCastError>([&] { Variant("abc").Compare(Variant(5)); }),
              QString("Could not convert variant of type (UnicodeString) into type (Double)"));
    EXPECT_THROW(Variant(std::vector<Variant>{1}).Compare(Variant(1)), EVariantTypeCastError);
}

// A NotEqual relation answers false to <, <=, >= and ==, and true to !=. With Null in play, code
// must therefore not read !(a < b) as a >= b.
TEST(Variant, OperatorsFollowTheRelation) {
    const Variant null = Variant::Null(), five(5), six(6.0);
    EXPECT_FALSE(null < five);
    EXPECT_FALSE(five < null);
    EXPECT_FALSE(null <= five);
    EXPECT_FALSE(null >= five);
    EXPECT_FALSE(null == five);
    EXPECT_TRUE(null != five);
    EXPECT_TRUE(null == Variant::Null());
    EXPECT_TRUE(five < six);
    EXPECT_TRUE(five <= six);
    EXPECT_TRUE(six > five);
    // The operators convert like Compare: the text is read as the number 6, so this is a
    // comparison of equals.
    EXPECT_TRUE(six >= Variant("6"));
    EXPECT_TRUE(Variant(5) == Variant(5.0));
}

// Copying an array variant gives independent elements: writing 5 into the copy leaves the 1 in the
// original. Elements may have different types.
TEST(Variant, ArraysAreValues) {
    Variant a(std::vector<Variant>{1, "b"});
    EXPECT_EQ(2, a.ArrayLength());
    EXPECT_EQ(QStringLiteral("b"), a[1].AsString(Fs));
    Variant copy = a;
    copy[0] = Variant(5);
    EXPECT_EQ(1, a[0].AsInteger(Fs));
    EXPECT_EQ(5, copy[0].AsInteger(Fs));
    // The const reference selects the const overload of the index operator. The -1 case below uses
    // the non-const one, so both overloads have their bounds checked.
    const Variant& constant = a;
    EXPECT_EQ(zelvar::testing::MessageOf<EVariantBadIndexError>([&] { constant[2]; }),
              QString("Variant or safe array index out of bounds"));
    EXPECT_EQ(zelvar::testing::MessageOf<EVariantBadIndexError>([&] { a[-1]; }),
              QString("Variant or safe array index out of bounds"));
    // Asking a scalar for its length raises EVariantError with its own text, not the index error.
    EXPECT_EQ(zelvar::testing::MessageOf<EVariantError>([&] { Variant(1).ArrayLength(); }),
              QString("Variant is not an array"));
}

TEST(Variant, UsesTheSessionSettingsByDefault) {
    TFormatSettings comma;
    comma.DecimalSeparator = u',';
    // The object must stay named: a temporary would be destroyed at the end of its own statement,
    // before the expectations run.
    ScopedFormatSettings scope(comma);
    EXPECT_EQ(2.5, Variant("2,5").AsDouble());
    EXPECT_EQ(QStringLiteral("2,5"), Variant(2.5).AsString());
    // The operator has no parameter for settings, so the comma can be understood here only through
    // the session.
    EXPECT_TRUE(Variant("2,5") == Variant(2.5));
}
