/*
 * Pins down, character by character, the pipe-separated text that InterfaceLineText builds from a
 * date and a SummedRow. ExampleRow supplies a valid starting row; a table case hands it to a small
 * function that alters one field, and the result is then compared as a whole, so a side effect on
 * a neighbouring field shows up too. One table expects a line back, the other an EConvertError
 * with its exact message. The plain tests cover what the tables do not: an untouched row,
 * separators inside texts, the edge of the amount's range, characters beyond the basic plane and
 * short years.
 */
#include "interface/InterfaceLine.h"

#include "util/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelvar::interface {
namespace {

using util::EncodeDate;
using util::Variant;

// Returns a new row per call, so a change made by one case cannot reach the next. The values are
// picked to make each conversion visible: 12 becomes "0012", 153.4 becomes "153", "7" becomes
// "07", "C" becomes "2" and "quincenal" becomes "Q". Changing one of them alters the expected text
// of almost the whole file.
SummedRow ExampleRow() {
    SummedRow row;
    row.COD_IPRO = Variant(short(1));
    row.COD_CUEN = QStringLiteral("25");
    row.COD_CCOS = Variant(short(12));
    row.NAT_TRAN = QStringLiteral("C");
    row.VAL_TRAN = Variant(153.4);
    row.CAM_ADI3 = QStringLiteral("7");
    row.NOM_TNOM = QStringLiteral("quincenal");
    row.COD_TERC = Variant(90.0);
    return row;
}

// The literal is split after "202404" because the process indicator "1" follows the month with no
// separator; both belong to the first of the fifteen fields.
TEST(InterfaceLineTextTest, ExampleRowGivesTheDocumentedLine) {
    EXPECT_EQ(InterfaceLineText(EncodeDate(2024, 4, 30), ExampleRow()).toStdString(),
              "202404"
              "1|25|0012|90|NOMINA|2|153||||0|0|N|07|Q");
}

TEST(InterfaceLineTextTest, EveryLineHasFifteenFields) {
    // Nothing is set here, so what remains in the line is what does not depend on the row: year
    // and month, nature "2", the fixed "0|0|N" and the padded code "00". Fourteen separators
    // enclose fifteen fields, the last of them empty.
    SummedRow empty;
    const QString line = InterfaceLineText(EncodeDate(2023, 12, 1), empty);
    EXPECT_EQ(line.count(u'|'), 14);
    EXPECT_EQ(line.toStdString(), "202312|||||2|||||0|0|N|00|");
}

// One row of the table: how to alter the example row, and the line that must come out.
struct FieldCase {
    // Becomes the suffix of the generated test's name, so it has to be unique within the table and
    // made of letters and digits.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; they work on
    // the row passed in.
    void (*change)(SummedRow&);
    const char* expected;  // the whole line for a date in April 2024
};

// Empty on purpose: it ties the parameter type to TEST_P and needs no set-up.
class InterfaceLineFieldTest : public ::testing::TestWithParam<FieldCase> {};

// Compares the entire line, not just the altered field. The date is the 15th where other tests use
// the 30th, and the line starts with the same "202404", as the day is not part of it.
TEST_P(InterfaceLineFieldTest, FieldRule) {
    SummedRow row = ExampleRow();
    GetParam().change(row);
    EXPECT_EQ(InterfaceLineText(EncodeDate(2024, 4, 15), row).toStdString(), GetParam().expected);
}

// Amounts round half away from zero: 0.5 gives "1", -0.5 gives "-1", while 0.4 and -0.4 round to
// zero and leave the field empty. The text 9999999999999998.50 must give 9999999999999999; read as
// a double it would lose its fraction and come out one lower. A cost centre that is null, zero or
// negative leaves its field empty; others are padded to four digits or cut to the first four, so 7
// gives "0007" and 12345 gives "1234".
INSTANTIATE_TEST_SUITE_P(
    Fields, InterfaceLineFieldTest,
    ::testing::Values(
        FieldCase{"CostCentreNull", [](SummedRow& r) { r.COD_CCOS = Variant::Null(); },
                  "2024041|25||90|NOMINA|2|153||||0|0|N|07|Q"},
        FieldCase{"CostCentreZero", [](SummedRow& r) { r.COD_CCOS = Variant(short(0)); },
                  "2024041|25||90|NOMINA|2|153||||0|0|N|07|Q"},
        FieldCase{"CostCentreNegative", [](SummedRow& r) { r.COD_CCOS = Variant(short(-3)); },
                  "2024041|25||90|NOMINA|2|153||||0|0|N|07|Q"},
        FieldCase{"CostCentreFiveDigitsKeepsFirstFour", [](SummedRow& r) { r.COD_CCOS = Variant(short(12345)); },
                  "2024041|25|1234|90|NOMINA|2|153||||0|0|N|07|Q"},
        FieldCase{"CostCentreOneDigit", [](SummedRow& r) { r.COD_CCOS = Variant(short(7)); },
                  "2024041|25|0007|90|NOMINA|2|153||||0|0|N|07|Q"},
        FieldCase{"IndicatorTwo", [](SummedRow& r) { r.COD_IPRO = Variant(short(2)); },
                  "2024042|25|0012|90|PARAFISCALES Y SEGURIDAD SOCIAL|2|153||||0|0|N|07|Q"},
        FieldCase{"IndicatorThree", [](SummedRow& r) { r.COD_IPRO = Variant(short(3)); },
                  "2024043|25|0012|90|PROVISIONES|2|153||||0|0|N|07|Q"},
        FieldCase{"IndicatorFourHasNoCategory", [](SummedRow& r) { r.COD_IPRO = Variant(short(4)); },
                  "2024044|25|0012|90||2|153||||0|0|N|07|Q"},
        FieldCase{"NatureDebit", [](SummedRow& r) { r.NAT_TRAN = QStringLiteral("D"); },
                  "2024041|25|0012|90|NOMINA|1|153||||0|0|N|07|Q"},
        FieldCase{"NatureLowerCaseDebitIsCredit", [](SummedRow& r) { r.NAT_TRAN = QStringLiteral("d"); },
                  "2024041|25|0012|90|NOMINA|2|153||||0|0|N|07|Q"},
        FieldCase{"NatureEmpty", [](SummedRow& r) { r.NAT_TRAN.clear(); },
                  "2024041|25|0012|90|NOMINA|2|153||||0|0|N|07|Q"},
        FieldCase{"AmountHalfRoundsUp", [](SummedRow& r) { r.VAL_TRAN = Variant(0.5); },
                  "2024041|25|0012|90|NOMINA|2|1||||0|0|N|07|Q"},
        FieldCase{"AmountNegativeHalfRoundsAway", [](SummedRow& r) { r.VAL_TRAN = Variant(-0.5); },
                  "2024041|25|0012|90|NOMINA|2|-1||||0|0|N|07|Q"},
        FieldCase{"AmountBelowHalfIsEmpty", [](SummedRow& r) { r.VAL_TRAN = Variant(0.4); },
                  "2024041|25|0012|90|NOMINA|2|||||0|0|N|07|Q"},
        FieldCase{"AmountNegativeBelowHalfIsEmpty", [](SummedRow& r) { r.VAL_TRAN = Variant(-0.4); },
                  "2024041|25|0012|90|NOMINA|2|||||0|0|N|07|Q"},
        FieldCase{"AmountZeroIsEmpty", [](SummedRow& r) { r.VAL_TRAN = Variant(0.0); },
                  "2024041|25|0012|90|NOMINA|2|||||0|0|N|07|Q"},
        FieldCase{"AmountLargeHasNoSeparators", [](SummedRow& r) { r.VAL_TRAN = Variant(1234567.5); },
                  "2024041|25|0012|90|NOMINA|2|1234568||||0|0|N|07|Q"},
        FieldCase{"AmountExactDecimalText",
                  [](SummedRow& r) { r.VAL_TRAN = Variant(QStringLiteral("9999999999999998.50")); },
                  "2024041|25|0012|90|NOMINA|2|9999999999999999||||0|0|N|07|Q"},
        FieldCase{"AmountNegativeDecimalText", [](SummedRow& r) { r.VAL_TRAN = Variant(QStringLiteral("-2.50")); },
                  "2024041|25|0012|90|NOMINA|2|-3||||0|0|N|07|Q"},
        FieldCase{"AdditionalCodeEmptyGivesZeros", [](SummedRow& r) { r.CAM_ADI3.clear(); },
                  "2024041|25|0012|90|NOMINA|2|153||||0|0|N|00|Q"},
        FieldCase{"AdditionalCodeThreeLettersKeepsTwo", [](SummedRow& r) { r.CAM_ADI3 = QStringLiteral("ABC"); },
                  "2024041|25|0012|90|NOMINA|2|153||||0|0|N|AB|Q"},
        FieldCase{"AdditionalCodeNotTrimmed", [](SummedRow& r) { r.CAM_ADI3 = QStringLiteral(" 5 "); },
                  "2024041|25|0012|90|NOMINA|2|153||||0|0|N| 5|Q"},
        FieldCase{"PayrollClassEmpty", [](SummedRow& r) { r.NOM_TNOM.clear(); },
                  "2024041|25|0012|90|NOMINA|2|153||||0|0|N|07|"},
        FieldCase{"PayrollClassAlreadyUpper", [](SummedRow& r) { r.NOM_TNOM = QStringLiteral("MENSUAL"); },
                  "2024041|25|0012|90|NOMINA|2|153||||0|0|N|07|M"},
        // Upper-cased alone "ß" would be "SS", two characters in a field of one.
        FieldCase{"PayrollClassSharpS", [](SummedRow& r) { r.NOM_TNOM = QStringLiteral("ßeta"); },
                  "2024041|25|0012|90|NOMINA|2|153||||0|0|N|07|ß"},
        FieldCase{"PayrollClassAccented", [](SummedRow& r) { r.NOM_TNOM = QStringLiteral("ñómina"); },
                  "2024041|25|0012|90|NOMINA|2|153||||0|0|N|07|Ñ"},
        FieldCase{"CostCentreWholeFloat", [](SummedRow& r) { r.COD_CCOS = Variant(12.0); },
                  "2024041|25|0012|90|NOMINA|2|153||||0|0|N|07|Q"},
        FieldCase{"ThirdPartyOfFourteenDigits", [](SummedRow& r) { r.COD_TERC = Variant(99999999999999.0); },
                  "2024041|25|0012|99999999999999|NOMINA|2|153||||0|0|N|07|Q"},
        FieldCase{"AccountNotTrimmed", [](SummedRow& r) { r.COD_CUEN = QStringLiteral("2505 "); },
                  "2024041|2505 |0012|90|NOMINA|2|153||||0|0|N|07|Q"},
        FieldCase{"ThirdPartyLargeIntegral", [](SummedRow& r) { r.COD_TERC = Variant(80012345678.0); },
                  "2024041|25|0012|80012345678|NOMINA|2|153||||0|0|N|07|Q"},
        FieldCase{"ThirdPartyWithDecimals", [](SummedRow& r) { r.COD_TERC = Variant(90.25); },
                  "2024041|25|0012|90.25|NOMINA|2|153||||0|0|N|07|Q"}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// A separator would shift the later fields and a line break would split the record, so such a text
// has to fail its row. The cases put the character at the start, in the middle and at the end,
// which also shows that a trailing "\r\n" is not trimmed away.
TEST(InterfaceLineTextTest, SeparatorOrLineBreakInATextFailsTheRow) {
    struct Case {
        void (*change)(SummedRow&);
        // Spliced into the expected message, which has to name the column at fault.
        const char* field;
    };
    const Case cases[] = {
        {[](SummedRow& r) { r.COD_CUEN = QStringLiteral("25|05"); }, "COD_CUEN"},
        {[](SummedRow& r) { r.COD_CUEN = QStringLiteral("2505\r\n"); }, "COD_CUEN"},
        {[](SummedRow& r) { r.COD_CUEN = QStringLiteral("25\n05"); }, "COD_CUEN"},
        {[](SummedRow& r) { r.CAM_ADI3 = QStringLiteral("7|"); }, "CAM_ADI3"},
        {[](SummedRow& r) { r.NOM_TNOM = QStringLiteral("\nquincenal"); }, "NOM_TNOM"},
    };
    for (const Case& c : cases) {
        // Built anew for each case; otherwise the bad account of the first case would stay in the
        // row and be reported in place of the later fields.
        SummedRow row = ExampleRow();
        c.change(row);
        // Written out instead of using EXPECT_THROW because the message is checked as well. An
        // exception of another type is not caught here and fails the test.
        try {
            (void)InterfaceLineText(EncodeDate(2024, 4, 30), row);
            // Does not leave the function, so the remaining cases still run.
            ADD_FAILURE() << "no failure for " << c.field;
        } catch (const util::EConvertError& e) {
            EXPECT_EQ(e.Message().toStdString(),
                      std::string("El campo ") + c.field +
                          " contiene un carácter que el archivo no admite (\"|\", retorno de carro o salto de línea).");
        }
    }
    // Beyond the two characters kept, CAM_ADI3 never reaches the file.
    SummedRow row = ExampleRow();
    // The code is cut to two characters before it is checked: "07|x" becomes "07", the separator
    // is gone, and the line equals that of the example's "7" padded to "07".
    row.CAM_ADI3 = QStringLiteral("07|x");
    EXPECT_EQ(InterfaceLineText(EncodeDate(2024, 4, 30), row).toStdString(),
              "2024041|25|0012|90|NOMINA|2|153||||0|0|N|07|Q");
}

// Values the import cannot hold fail their row instead of reaching the file changed.
struct RefusedCase {
    // Suffix of the generated test's name, under the same limits as in FieldCase.
    const char* name;
    void (*change)(SummedRow&);
    // The full message, compared exactly, including how the refused value is printed.
    const char* message;
};

// A fixture of its own because a parameterized suite has a single parameter type, and this table
// carries a message instead of a line.
class InterfaceLineRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

// Passes when the conversion throws EConvertError with the expected text; a line that is returned
// normally is reported as a failure.
TEST_P(InterfaceLineRefusedTest, RowFailsSayingWhy) {
    SummedRow row = ExampleRow();
    GetParam().change(row);
    try {
        const QString line = InterfaceLineText(EncodeDate(2024, 4, 30), row);
        // Shortened to 200 characters because one case uses an account of 100000, which would
        // flood the test log if it were written.
        ADD_FAILURE() << "written: " << line.left(200).toStdString();
    } catch (const util::EConvertError& e) {
        EXPECT_EQ(e.Message().toStdString(), GetParam().message);
    }
}

// NUMERIC(18,2) leaves 16 digits before the point, so 10000000000000000.00 with 17 is refused. The
// indicator and the cost centre must fit a 16-bit integer, so 99999 and 123456 fail, and 3.7 is
// refused instead of rounded, though the table above accepts 12.0. A third party of 14 digits
// passes there, while 1e15 fails here. Messages print a floating value with up to 15 significant
// digits, so 123456789012.3456 appears as 123456789012.346.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, InterfaceLineRefusedTest,
    ::testing::Values(
        RefusedCase{"AmountInfinite", [](SummedRow& r) { r.VAL_TRAN = Variant(HUGE_VAL); },
                    "El valor INF del campo VAL_TRAN está fuera del rango NUMERIC(18,2)."},
        RefusedCase{"AmountMinusInfinite", [](SummedRow& r) { r.VAL_TRAN = Variant(-HUGE_VAL); },
                    "El valor -INF del campo VAL_TRAN está fuera del rango NUMERIC(18,2)."},
        RefusedCase{"AmountHuge", [](SummedRow& r) { r.VAL_TRAN = Variant(1e300); },
                    "El valor 1E300 del campo VAL_TRAN está fuera del rango NUMERIC(18,2)."},
        RefusedCase{"AmountTextOfSeventeenDigits",
                    [](SummedRow& r) { r.VAL_TRAN = Variant(QStringLiteral("10000000000000000.00")); },
                    "El valor 10000000000000000.00 del campo VAL_TRAN está fuera del rango NUMERIC(18,2)."},
        RefusedCase{"AmountTextThatIsNoNumber", [](SummedRow& r) { r.VAL_TRAN = Variant(QStringLiteral("12,5")); },
                    "El valor \"12,5\" no es válido para el campo VAL_TRAN."},
        RefusedCase{"IndicatorBeyondSmallInt", [](SummedRow& r) { r.COD_IPRO = Variant(99999); },
                    "El valor \"99999\" no es válido para el campo COD_IPRO."},
        RefusedCase{"CostCentreBeyondSmallInt", [](SummedRow& r) { r.COD_CCOS = Variant(123456); },
                    "El valor \"123456\" no es válido para el campo COD_CCOS."},
        RefusedCase{"CostCentreText", [](SummedRow& r) { r.COD_CCOS = Variant(QStringLiteral("abc")); },
                    "El valor \"abc\" no es válido para el campo COD_CCOS."},
        RefusedCase{"ThirdPartyText", [](SummedRow& r) { r.COD_TERC = Variant(QStringLiteral("x9")); },
                    "El valor \"x9\" no es válido para el campo COD_TERC."},
        RefusedCase{"AccountLongerThanDeclared", [](SummedRow& r) { r.COD_CUEN = QString(100000, u'9'); },
                    "El campo COD_CUEN tiene 100000 caracteres; su tamaño es 30."},
        RefusedCase{"PayrollClassLongerThanDeclared", [](SummedRow& r) { r.NOM_TNOM = QString(41, u'q'); },
                    "El campo NOM_TNOM tiene 41 caracteres; su tamaño es 40."},
        RefusedCase{"NulInTheAccount", [](SummedRow& r) { r.COD_CUEN = QStringLiteral("25") + QChar(0) + u'5'; },
                    "El campo COD_CUEN contiene un carácter nulo que el archivo no admite."},
        RefusedCase{"TabInTheAdditionalCode", [](SummedRow& r) { r.CAM_ADI3 = QStringLiteral("\t7"); },
                    "El campo CAM_ADI3 contiene un carácter de control (U+0009) que el archivo no admite."},
        RefusedCase{"C1ControlInTheAccount", [](SummedRow& r) { r.COD_CUEN = QStringLiteral("25\u0085"); },
                    "El campo COD_CUEN contiene un carácter de control (U+0085) que el archivo no admite."},
        RefusedCase{"ThirdPartyOfSeventeenDigits", [](SummedRow& r) { r.COD_TERC = Variant(12345678901234567LL); },
                    "El valor \"12345678901234567\" no es válido para el campo COD_TERC."},
        RefusedCase{"ThirdPartyOfFifteenDigits", [](SummedRow& r) { r.COD_TERC = Variant(1e15); },
                    "El valor \"1000000000000000\" no es válido para el campo COD_TERC."},
        RefusedCase{"ThirdPartyInExponentForm", [](SummedRow& r) { r.COD_TERC = Variant(1e20); },
                    "El valor \"1E20\" no es válido para el campo COD_TERC."},
        RefusedCase{"ThirdPartyTextBeyondItsType",
                    [](SummedRow& r) { r.COD_TERC = Variant(QStringLiteral("12345678901234567")); },
                    "El valor \"12345678901234567\" no es válido para el campo COD_TERC."},
        RefusedCase{"ThirdPartyFractionTheFormWouldRound",
                    [](SummedRow& r) { r.COD_TERC = Variant(123456789012.3456); },
                    "El valor \"123456789012.346\" no es válido para el campo COD_TERC."},
        RefusedCase{"CostCentreFraction", [](SummedRow& r) { r.COD_CCOS = Variant(3.7); },
                    "El valor \"3.7\" no es válido para el campo COD_CCOS."},
        RefusedCase{"IndicatorFraction", [](SummedRow& r) { r.COD_IPRO = Variant(1.5); },
                    "El valor \"1.5\" no es válido para el campo COD_IPRO."}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// The range applies to the value before rounding. -9999999999999999.99 still fits NUMERIC(18,2),
// and rounding to whole units then gives -10000000000000000, a digit longer than the column itself
// could hold.
TEST(InterfaceLineTextTest, AmountAtTheEdgeOfItsTypeIsWritten) {
    SummedRow row = ExampleRow();
    row.VAL_TRAN = Variant(QStringLiteral("-9999999999999999.99"));
    // Sections count from zero, so 6 is the amount: the first field already joins date and
    // indicator.
    EXPECT_EQ(InterfaceLineText(EncodeDate(2024, 4, 30), row).section(u'|', 6, 6).toStdString(), "-10000000000000000");
}

// U+1F600 takes two UTF-16 units in a QString. Taking just the first unit as the initial would
// leave half a surrogate pair, which cannot be written as a character.
TEST(InterfaceLineTextTest, InitialOutsideTheBasicPlaneIsTheWholeCharacter) {
    SummedRow row = ExampleRow();
    row.NOM_TNOM = QStringLiteral("\U0001F600quincenal");
    // Section 14 is the last field; with no end given it runs to the end of the line.
    EXPECT_EQ(InterfaceLineText(EncodeDate(2024, 4, 30), row).section(u'|', 14).toStdString(), "\U0001F600");
}

// The month is padded and the year is not: 2023, 11 and indicator 1 give "2023111", while year 999
// with January gives "999011", one character shorter.
TEST(InterfaceLineTextTest, MonthIsTwoDigitsAndYearItsNaturalLength) {
    SummedRow row = ExampleRow();
    EXPECT_EQ(InterfaceLineText(EncodeDate(2023, 11, 30), row).left(7).toStdString(), "2023111");
    EXPECT_EQ(InterfaceLineText(EncodeDate(999, 1, 31), row).left(6).toStdString(), "999011");
}

}  // namespace
}  // namespace zelvar::interface
