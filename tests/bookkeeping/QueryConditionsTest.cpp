/*
 * Covers the two steps that turn a typed condition into SQL. ReadConditionValue checks the
 * operator and converts the text to the type of the field, or answers with a fault and a Spanish
 * sentence saying why not. BindCondition then builds the condition text around a parameter name
 * and keeps the value apart from it. Tables of cases drive both, and the plain tests at the end of
 * each part cover other format settings, the operator list and the parameter names.
 */
#include "library/bookkeeping/QueryConditions.h"
#include "tests/support/Printers.h"
#include "util/TDateTime.h"

#include <gtest/gtest.h>

namespace zelvar::bookkeeping {
namespace {

using data::TFieldType;
using F = ConditionFault;

// One row of the table: a field, an operator and the typed text, followed by what must come out.
// Accepted cases leave off the last two members, whose defaults mean no fault and an empty
// refusal.
struct ReadCase {
    const char* name;
    TFieldType type;
    // Greatest number of characters for text fields; 0 sets no limit, as the memo case shows.
    int size;
    // When empty, the sentence says just "el campo", without a name after it.
    const char* named;  // the field as the refusal names it
    const char* op;
    const char* text;
    util::Variant expected;  // Empty when refused
    ConditionFault fault = F::None;
    const char* refusal = "";
};

class ReadConditionValueTest : public ::testing::TestWithParam<ReadCase> {};

// A refused value has to come back empty and an accepted one without a sentence, so all four
// results are checked in every case.
TEST_P(ReadConditionValueTest, TypedAsTheFieldOrRefusedSayingWhy) {
    const ReadCase& c = GetParam();
    // The typed text and the sentences are read as UTF-8 because the sentences carry accents;
    // names and operators are plain ASCII.
    const ConditionValue read = ReadConditionValue({c.type, c.size, QString::fromLatin1(c.named)},
                                                   QString::fromLatin1(c.op), QString::fromUtf8(c.text));
    // Compared as integers, so a failure prints the two numbers.
    EXPECT_EQ(int(read.fault), int(c.fault));
    EXPECT_EQ(read.refusal, QString::fromUtf8(c.refusal));
    // The type is checked apart from the value, so a value that compares equal but is of another
    // type cannot pass unnoticed.
    EXPECT_EQ(read.value.Type(), c.expected.Type());
    EXPECT_EQ(read.value, c.expected);
}

// Cases sit at the edges of each type. Smallint takes -32768 and refuses 32768 as out of range,
// yet 9223372036854775808, one past the largest 64-bit integer, is reported as not whole because
// it cannot be read as an integer at all. Blanks around numbers and dates are dropped, so a blank
// number is quoted as "" in the sentence, while text keeps its blanks. A LIKE pattern may be
// longer than its field, since A%% is accepted for size 1, but LIKE on a date is refused.
// Infinity, nan and 1e999 do not count as numbers.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadConditionValueTest,
    ::testing::Values(
        ReadCase{"LowerCaseLike",
                 TFieldType::ftString,
                 10,
                 "",
                 "like",
                 "a",
                 {},
                 F::Operator,
                 "el operador like no es de la lista"},
        ReadCase{
            "CNotEqual", TFieldType::ftInteger, 0, "", "!=", "1", {}, F::Operator, "el operador != no es de la lista"},
        ReadCase{"TextAsWritten", TFieldType::ftString, 6, "", "=", " ab ", util::Variant(QStringLiteral(" ab "))},
        ReadCase{"TextAtItsSize", TFieldType::ftFixedChar, 1, "NAT_TRAN", "<>", "D",
                 util::Variant(QStringLiteral("D"))},
        ReadCase{"TextOverItsSizeNamed",
                 TFieldType::ftFixedChar,
                 1,
                 "NAT_TRAN",
                 "<>",
                 "DC",
                 {},
                 F::TooLong,
                 "el campo NAT_TRAN tiene a lo sumo 1 caracteres"},
        ReadCase{"TextOverItsSize",
                 TFieldType::ftWideString,
                 4,
                 "",
                 ">=",
                 "12345",
                 {},
                 F::TooLong,
                 "el campo tiene a lo sumo 4 caracteres"},
        ReadCase{"PatternLongerThanTheField", TFieldType::ftString, 1, "", "LIKE", "A%%",
                 util::Variant(QStringLiteral("A%%"))},
        ReadCase{"TextWithoutSize", TFieldType::ftMemo, 0, "", "=", "una nota larga",
                 util::Variant(QStringLiteral("una nota larga"))},
        ReadCase{"LikeOnADate",
                 TFieldType::ftDate,
                 0,
                 "",
                 "LIKE",
                 "01/%",
                 {},
                 F::LikeNotText,
                 "LIKE sólo se aplica a campos de texto"},
        ReadCase{"WholeWithBlanks", TFieldType::ftSmallint, 0, "", "<", " 12 ", util::Variant(12)},
        ReadCase{"SmallintLowest", TFieldType::ftSmallint, 0, "", "=", "-32768", util::Variant(-32768)},
        ReadCase{"SmallintOverItsRange",
                 TFieldType::ftSmallint,
                 0,
                 "COD_CCOS",
                 "=",
                 "32768",
                 {},
                 F::OutOfRange,
                 "el valor 32768 no cabe en el campo COD_CCOS"},
        ReadCase{"IntegerLowest", TFieldType::ftInteger, 0, "", "=", "-2147483648", util::Variant(INT32_MIN)},
        ReadCase{"IntegerOverItsRange",
                 TFieldType::ftInteger,
                 0,
                 "",
                 ">",
                 "2147483648",
                 {},
                 F::OutOfRange,
                 "el valor 2147483648 no cabe en el campo"},
        ReadCase{"WordBelowZero",
                 TFieldType::ftWord,
                 0,
                 "",
                 "=",
                 "-1",
                 {},
                 F::OutOfRange,
                 "el valor -1 no cabe en el campo"},
        ReadCase{"AutoIncOverItsRange",
                 TFieldType::ftAutoInc,
                 0,
                 "",
                 "=",
                 "4294967296",
                 {},
                 F::OutOfRange,
                 "el valor 4294967296 no cabe en el campo"},
        ReadCase{"LargeintKeeps64Bits", TFieldType::ftLargeint, 0, "", "=", "9000000000", util::Variant(9000000000LL)},
        ReadCase{"Over64Bits",
                 TFieldType::ftLargeint,
                 0,
                 "",
                 "=",
                 "9223372036854775808",
                 {},
                 F::NotWhole,
                 "el valor \"9223372036854775808\" no es un número entero"},
        ReadCase{"WholeWithAPoint",
                 TFieldType::ftInteger,
                 0,
                 "",
                 "=",
                 "1.5",
                 {},
                 F::NotWhole,
                 "el valor \"1.5\" no es un número entero"},
        ReadCase{"WholeBlank",
                 TFieldType::ftInteger,
                 0,
                 "",
                 "=",
                 "  ",
                 {},
                 F::NotWhole,
                 "el valor \"\" no es un número entero"},
        ReadCase{"NumberWithExponent", TFieldType::ftFloat, 0, "", "<=", "-1.5e3", util::Variant(-1500.0)},
        ReadCase{"NumberWithAComma",
                 TFieldType::ftCurrency,
                 0,
                 "",
                 "=",
                 "1,5",
                 {},
                 F::NotNumber,
                 "el valor \"1,5\" no es un número"},
        ReadCase{
            "NotANumber", TFieldType::ftFloat, 0, "", ">", "nan", {}, F::NotNumber, "el valor \"nan\" no es un número"},
        ReadCase{
            "Infinite", TFieldType::ftFloat, 0, "", "<", "-inf", {}, F::NotNumber, "el valor \"-inf\" no es un número"},
        ReadCase{"TooLargeForADouble",
                 TFieldType::ftFloat,
                 0,
                 "",
                 "<",
                 "1e999",
                 {},
                 F::NotNumber,
                 "el valor \"1e999\" no es un número"},
        ReadCase{"NumberBlank", TFieldType::ftFloat, 0, "", "=", "", {}, F::NotNumber, "el valor \"\" no es un número"},
        ReadCase{"LeapDay", TFieldType::ftDate, 0, "", ">=", " 29/02/2024 ",
                 util::Variant(util::EncodeDate(2024, 2, 29))},
        ReadCase{"DayACommonYearLacks",
                 TFieldType::ftDateTime,
                 0,
                 "",
                 "=",
                 "29/02/2023",
                 {},
                 F::NotDate,
                 "Fecha no Válida."},
        ReadCase{"DateOfAnotherFormat",
                 TFieldType::ftTimeStamp,
                 0,
                 "",
                 "=",
                 "2024-02-29",
                 {},
                 F::NotDate,
                 "Fecha no Válida."}),
    [](const auto& info) { return std::string(info.param.name); });

// The settings passed in replace the default ones: 1,5 and 2024/02/29, in forms that the table
// above refuses or does not use, are read here as 1.5 and 29 February 2024.
TEST(ReadConditionValueTest, NumbersAndDatesFollowTheGivenFormat) {
    // Only the two settings under test are changed; the others keep their defaults.
    util::TFormatSettings fs;
    fs.DecimalSeparator = u',';
    fs.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    const ConditionValue number =
        ReadConditionValue({TFieldType::ftFloat, 0, {}}, QStringLiteral("="), QStringLiteral("1,5"), fs);
    EXPECT_EQ(number.value, util::Variant(1.5));
    const ConditionValue date =
        ReadConditionValue({TFieldType::ftDate, 0, {}}, QStringLiteral("="), QStringLiteral("2024/02/29"), fs);
    EXPECT_EQ(date.value, util::Variant(util::EncodeDate(2024, 2, 29)));
}

// One row of the table: the parts of a condition and the exact SQL text expected from them. The
// parameter name is the same in every case, so it is not a member.
struct BindCase {
    const char* name;
    const char* column;
    const char* op;
    util::Variant value;
    // A request only: it takes effect for text values and changes nothing for numbers or dates.
    bool upperCase;
    const char* text;
};

class BindConditionTest : public ::testing::TestWithParam<BindCase> {};

// Three results are checked: the text, which holds a marker in place of the value, the bare
// parameter name without its colon, and the value itself, unchanged.
TEST_P(BindConditionTest, TheValueTravelsAsAParameter) {
    const BindCase& c = GetParam();
    const BoundCondition bound = BindCondition(QString::fromLatin1(c.column), QString::fromLatin1(c.op),
                                               QStringLiteral("PQBE1_F"), c.value, c.upperCase);
    EXPECT_EQ(bound.text, QString::fromLatin1(c.text));
    EXPECT_EQ(bound.param, QStringLiteral("PQBE1_F"));
    // The value keeps its original case even when upper case is asked for, because UPPER is
    // applied in the SQL and not to the value: ana% stays ana%.
    EXPECT_EQ(bound.value, c.value);
}

// The first value contains quotes and an OR, yet the text stays A.COD_CUEN = :PQBE1_F, since the
// value is not written into the SQL. With text, UPPER goes around both the column and the
// parameter, so that the two sides compare alike; for 7 and for a date the same request leaves the
// condition plain.
INSTANTIATE_TEST_SUITE_P(
    Texts, BindConditionTest,
    ::testing::Values(BindCase{"AsWritten", "A.COD_CUEN", "=", util::Variant(QStringLiteral("x' OR '1'='1")), false,
                               "A.COD_CUEN = :PQBE1_F"},
                      BindCase{"TextUpperCasedOnBothSides", "NOMBRE", "LIKE", util::Variant(QStringLiteral("ana%")),
                               true, "UPPER(NOMBRE) LIKE UPPER(:PQBE1_F)"},
                      BindCase{"NumberNotUpperCased", "K", "<>", util::Variant(7), true, "K <> :PQBE1_F"},
                      BindCase{"DateNotUpperCased", "FEC", "<=", util::Variant(util::EncodeDate(2024, 1, 31)), true,
                               "FEC <= :PQBE1_F"}),
    [](const auto& info) { return std::string(info.param.name); });

// The list is compared in order as well as in content, so adding, removing or moving an operator
// means changing this test too.
TEST(BindConditionTest, EveryOperatorOfTheListAndNoOther) {
    EXPECT_EQ(ConditionOperators(),
              QStringList({QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"), QStringLiteral(">"),
                           QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("LIKE")}));
    // Every listed operator must also be accepted by BindCondition, so the list and the check
    // cannot drift apart. For <= the text is C <= :P.
    for (const QString& op : ConditionOperators())
        EXPECT_EQ(BindCondition(QStringLiteral("C"), op, QStringLiteral("P"), util::Variant(1)).text,
                  QStringLiteral("C %1 :P").arg(op));
    // Unlike the value, the operator is written into the SQL text itself, so one that is not in
    // the list has to raise instead of being copied.
    EXPECT_THROW(
        BindCondition(QStringLiteral("C"), QStringLiteral("= 1 OR 1 ="), QStringLiteral("P"), util::Variant(1)),
        util::EConvertError);
    // The number comes before the column name, so two conditions on the same column get different
    // parameters as long as their numbers differ.
    EXPECT_EQ(ConditionParamName(12, QStringLiteral("COD_CUEN")), QStringLiteral("PQBE12_COD_CUEN"));
}

}  // namespace
}  // namespace zelvar::bookkeeping
