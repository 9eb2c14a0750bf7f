/*
 * Checks the path from what a user types in the query dialog to a reopened dataset. QbeValue turns
 * text into a value of the field's type or refuses it with a message; the dialog applies that to
 * its rows to build conditions; TZRDBQbe runs the dialog and applies the conditions to the query.
 * The value and dialog tests need no database, while the last one runs the whole path against a
 * real one. Modal dialogs block the test, so their input is queued before they open.
 */
#include "data/SClientDataSet.h"
#include "data/SDCOMConnection.h"
#include "framework/TApplication.h"
#include "framework/TFrmQbe.h"
#include "framework/TZRDBQbe.h"
#include "server/ServerServices.h"
#include "tests/support/TestDatabases.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

namespace zelvar::framework {
namespace {

using data::TFieldType;

// One conversion to try. An empty expected value marks a case that must be refused, and refusal is
// then a fragment of the error message; accepted cases leave it blank.
struct ValueCase {
    const char* name;
    TFieldType type;
    int size;
    const char* op;
    const char* text;
    util::Variant expected;  // Empty: refused
    const char* refusal = "";
};

class QbeValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(QbeValueTest, TypedAsTheField) {
    const ValueCase& c = GetParam();
    const QbeField field{QStringLiteral("F"), QStringLiteral("Campo"), c.type, c.size};
    if (c.expected.IsEmpty()) {
        try {
            QbeValue(field, QString::fromLatin1(c.op), QString::fromUtf8(c.text));
            FAIL() << "accepted";
        } catch (const util::EConvertError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.refusal))) << e.Message().toStdString();
            // The message must show the field's label, Campo, which the user sees, and not its
            // name, F.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("\"Campo\""))) << e.Message().toStdString();
        }
        return;
    }
    const util::Variant value = QbeValue(field, QString::fromLatin1(c.op), QString::fromUtf8(c.text));
    // The type is compared apart from the value, so a conversion to the wrong type shows up as its
    // own failure.
    EXPECT_EQ(value.Type(), c.expected.Type());
    EXPECT_EQ(value, c.expected);
}

// Text keeps its spaces (" 2505 " fills all 6 places), while a number drops a leading one (" 12"
// becomes 12). Six characters do not fit a field of 4, yet a LIKE pattern may exceed the field:
// "Q%%%" has 4 characters against a size of 2. 40000 is a whole number but above 32767, the
// smallint limit. Decimals take a point and not a comma, and a date must exist in the calendar,
// which 31/02/2024 does not.
INSTANTIATE_TEST_SUITE_P(
    Values, QbeValueTest,
    ::testing::Values(
        ValueCase{"TextAsTyped", TFieldType::ftString, 6, "=", " 2505 ", util::Variant(QStringLiteral(" 2505 "))},
        ValueCase{"TextLongerThanTheField", TFieldType::ftString, 4, "=", "250505", {}, "a lo sumo 4"},
        ValueCase{"LikePatternMayBeLonger", TFieldType::ftString, 2, "LIKE", "Q%%%",
                  util::Variant(QStringLiteral("Q%%%"))},
        ValueCase{"LikeOnANumber", TFieldType::ftSmallint, 0, "LIKE", "1%", {}, "LIKE"},
        ValueCase{"SmallInt", TFieldType::ftSmallint, 0, ">=", " 12", util::Variant(12)},
        ValueCase{"SmallIntOutOfRange", TFieldType::ftSmallint, 0, "=", "40000", {}, "no cabe"},
        ValueCase{"NotAWholeNumber", TFieldType::ftInteger, 0, "=", "1.5", {}, "no es un número entero"},
        ValueCase{"FloatWithAPoint", TFieldType::ftFloat, 0, "<", "153.4", util::Variant(153.4)},
        ValueCase{"FloatWithAComma", TFieldType::ftFloat, 0, "<", "153,4", {}, "no es un número"},
        ValueCase{"Date", TFieldType::ftDate, 0, "=", "30/04/2024", util::Variant(util::EncodeDate(2024, 4, 30))},
        ValueCase{"ImpossibleDate", TFieldType::ftDate, 0, "=", "31/02/2024", {}, "Fecha no Válida."},
        ValueCase{"UnknownOperator", TFieldType::ftString, 0, "!=", "x", {}, "operador"}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<QbeField> Fields() {
    return {{QStringLiteral("K"), QStringLiteral("Clave"), TFieldType::ftInteger, 0},
            {QStringLiteral("NOMBRE"), QStringLiteral("Nombre"), TFieldType::ftString, 20}};
}

TEST(QbeDialog, RowsBecomeConditionsAndABadValueKeepsItOpen) {
    TFrmQbe dialog(Fields());
    dialog.AddCondition(QStringLiteral("NOMBRE"), QStringLiteral("LIKE"), QStringLiteral("A%"));
    dialog.AddCondition(QStringLiteral("K"), QStringLiteral(">"), QString());  // no value: left out
    dialog.AddCondition(QStringLiteral("K"), QStringLiteral("<="), QStringLiteral("7"));
    // Three rows give two conditions, in row order. The 7 comes out as an integer because K is an
    // integer field.
    const std::vector<QbeCondition> conditions = dialog.Conditions();
    ASSERT_EQ(conditions.size(), 2u);
    EXPECT_EQ(conditions[0].field, QStringLiteral("NOMBRE"));
    EXPECT_EQ(conditions[0].op, QStringLiteral("LIKE"));
    EXPECT_EQ(conditions[1].value, util::Variant(7));

    QStringList shown;
    // Collects the messages the application would report, so the test can read them.
    Application().OnException = [&](const QString& m) { shown << m; };
    dialog.AddCondition(QStringLiteral("K"), QStringLiteral("="), QStringLiteral("siete"));
    dialog.show();
    // "siete" cannot become an integer, so accept must report the error once and leave the dialog
    // open for the user to correct it.
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("siete")));
    // The handler refers to the local list shown, so it must be removed before that list goes out
    // of scope.
    Application().OnException = nullptr;

    TFrmQbe again(Fields());
    // Conditions survive the trip back into rows: the 7 is shown as text, then read again as an
    // integer.
    again.SetConditions(conditions);
    EXPECT_EQ(again.ConditionCount(), 2);
    const std::vector<QbeCondition> round = again.Conditions();
    EXPECT_EQ(round[1].value, util::Variant(7));
}

class QbeExecute : public testing::DatabaseTest {};

TEST_P(QbeExecute, TheDialogsConditionsReopenTheDataset) {
    Db().ExecSQL(QStringLiteral("CREATE TABLE T (K INTEGER, NOMBRE VARCHAR(20))"));
    Db().ExecSQL(QStringLiteral("INSERT INTO T VALUES (1, 'ana'), (2, 'Luis'), (3, 'Ana María')"));
    data::SDCOMConnection conn;
    server::ConnectInProcess(conn, Db());
    data::SClientDataSet qry(QStringLiteral("Qry"));
    qry.SetRemoteServer(&conn);
    qry.SetProviderName(QStringLiteral("DtsPTemporal"));
    qry.SetCommandText(QStringLiteral("SELECT K, NOMBRE FROM T\r\n ORDER BY K\r\n"));
    qry.Open();
    TZRDBQbe qbe;
    qbe.SetDataset(&qry);
    qbe.SQLUpperCase = true;

    // Execute blocks in the dialog's own event loop, so the input must be queued first; the timer
    // fires once that loop runs and finds the dialog as the active modal widget.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TFrmQbe*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Clears the rows so that the condition added next is the only one.
        dialog->SetConditions({});
        dialog->AddCondition(QStringLiteral("NOMBRE"), QStringLiteral("LIKE"), QStringLiteral("ana%"));
        dialog->accept();
    });
    EXPECT_TRUE(qbe.Execute());
    ASSERT_TRUE(qry.Active());
    // Matching ignores case, so ana% finds both 'ana' and 'Ana María' and leaves out 'Luis'.
    EXPECT_EQ(qry.RecordCount(), 2);
    ASSERT_EQ(qbe.Conditions().size(), 1u);

    // Closing the dialog counts as cancelling: Execute returns false and the dataset keeps the two
    // rows of the earlier condition.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(qbe.Execute());
    EXPECT_EQ(qry.RecordCount(), 2);
}

// TEST_P bodies run only through an instantiation, which supplies the databases to run them on.
ZELVAR_INSTANTIATE_DATABASE_TESTS(QbeExecute);

}  // namespace
}  // namespace zelvar::framework
