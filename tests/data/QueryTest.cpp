// Statement parameters, fields and connections on every configured database.
#include "data/SDatabase.h"
#include "data/SQuery.h"
#include "data/SqlText.h"
#include "tests/data/DataTestHelpers.h"
#include "tests/support/TestDatabases.h"
#include "util/Format.h"
#include "util/TDateTime.h"

#include <cmath>
#include <iterator>

namespace zelvar::testing {
namespace {

using data::SQuery;
using data::TFieldType;
using util::EDatabaseError;
using util::EncodeDate;
using util::EncodeDateTime;
using util::Variant;

// A statement and the names expected from it, in order of first appearance, each listed once and
// spelled as at its first use.
struct ParseCase {
    const char* Sql;
    QStringList Names;
};

// A colon starts a parameter only in plain SQL text. Those inside single or double quotes, in line
// or block comments and in a "::" cast are passed over.
TEST(StatementParameters, AreReadOutsideQuotesCommentsAndCasts) {
    // Two rows need care. ":X OR B = :x" is one parameter, because names ignore case. In 'It''s
    // :F' the doubled quote does not end the literal, so :F is still inside it and only G is
    // found.
    const ParseCase cases[] = {
        {"SELECT * FROM T WHERE A = :PA AND B = :PB", {"PA", "PB"}},
        {"SELECT ':NOPE', \"a:b\" FROM T WHERE C = :PC", {"PC"}},
        {"SELECT A::date FROM T WHERE B = :B", {"B"}},
        {"WHERE A = :X OR B = :x", {"X"}},
        {"-- :C\r\nSELECT /* :D */ :E", {"E"}},
        {"SELECT 'It''s :F' , :G", {"G"}},
        {"WHERE A = :PDTFEC_PROC\r\n", {"PDTFEC_PROC"}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        EXPECT_EQ(data::ParameterNames(QString::fromUtf8(c.Sql)), c.Names);
    }
    // Each occurrence gets its own mark, even for a repeated name: X is one parameter but fills
    // the first and third "?", so its value is needed twice.
    EXPECT_EQ(Str(data::ParseStatement("A = :X AND B = :Y AND C = :X").Positional), "A = ? AND B = ? AND C = ?");
}

// Editing the SQL text renews the parameter list but carries values over by name, so code may set
// parameters and then rewrite the statement.
TEST(StatementParameters, KeepTheValuesOfSameNamedParametersWhenTheTextChanges) {
    SQuery q(QStringLiteral("QryTest"));
    q.SQL().Add(QStringLiteral("SELECT * FROM T WHERE A = :PA AND B = :PB"));
    q.ParamByName(QStringLiteral("PA")).SetAsInteger(5);
    q.ParamByName(QStringLiteral("PB")).SetAsString(QStringLiteral("x"));
    // From here until the last Add, the text does not mention PA. Its value must still be there
    // once ":pa" appears.
    q.SQL().Clear();
    q.SQL().Add(QStringLiteral("SELECT * FROM T WHERE C = :PC"));
    q.SQL().Add(QStringLiteral("  AND A = :pa"));
    // PB is gone with the old text, and the two that remain follow the order of the new one. PC is
    // new and therefore null.
    ASSERT_EQ(q.Params().Count(), 2);
    EXPECT_EQ(Str(q.Params()[0].Name()), "PC");
    EXPECT_TRUE(q.Params()[0].IsNull());
    // The text now says ":pa", so finding PA with its old value and type also shows that case is
    // ignored.
    EXPECT_EQ(q.ParamByName(QStringLiteral("PA")).AsInteger(), 5);
    EXPECT_EQ(q.ParamByName(QStringLiteral("PA")).DataType(), TFieldType::ftInteger);
    // Lines are joined with CR LF, and the last line gets one as well.
    EXPECT_EQ(Str(q.SQL().Text()), "SELECT * FROM T WHERE C = :PC\r\n  AND A = :pa\r\n");
}

// No connection is set: the list comes from the text alone, so these errors are raised without a
// database.
TEST(StatementParameters, UnknownNameAndIndexOutOfRangeRaise) {
    SQuery q;
    q.SQL().Add(QStringLiteral("SELECT :A, :B"));
    EXPECT_EQ(Str(MessageOf<EDatabaseError>([&] { q.ParamByName(QStringLiteral("NOPE")); })),
              "Parámetro 'NOPE' no encontrado");
    // With two parameters the valid indexes are 0 and 1. The checks take the nearest index on
    // either side, and the message repeats the index that was asked for.
    EXPECT_EQ(Str(MessageOf<util::EListError>([&] { q.Params()[2]; })), "Índice de lista fuera de los límites (2)");
    EXPECT_EQ(Str(MessageOf<util::EListError>([&] { q.Params()[-1]; })), "Índice de lista fuera de los límites (-1)");
}

TEST(StatementParameters, SettersFixTheDataTypeAndClearKeepsIt) {
    data::TParam p(QStringLiteral("P"));
    // The setters all work on the same parameter, so each one must replace the type left by the
    // one before.
    const std::pair<std::function<void()>, TFieldType> cases[] = {
        {[&] { p.SetAsString(QStringLiteral("a")); }, TFieldType::ftString},
        {[&] { p.SetAsInteger(1); }, TFieldType::ftInteger},
        {[&] { p.SetAsSmallInt(1); }, TFieldType::ftSmallint},
        {[&] { p.SetAsFloat(1.5); }, TFieldType::ftFloat},
        {[&] { p.SetAsDate(util::TDateTime(45000.75)); }, TFieldType::ftDate},
        {[&] { p.SetAsDateTime(util::TDateTime(45000.75)); }, TFieldType::ftDateTime},
    };
    for (const auto& [set, type] : cases) {
        set();
        EXPECT_EQ(p.DataType(), type);
        EXPECT_FALSE(p.IsNull());
    }
    // SetAsDateTime ran last in the loop, so the time part is still present: .75 of a day is
    // 18:00. SetAsDate then cuts the value to the whole day, 45000.0.
    EXPECT_EQ(p.AsDateTime().Value, 45000.75);
    p.SetAsDate(util::TDateTime(45000.75));
    EXPECT_EQ(p.AsDateTime().Value, 45000.0);
    // Clear drops the value but not the type, so the parameter is a null that is still known to be
    // a date.
    p.Clear();
    EXPECT_TRUE(p.IsNull());
    EXPECT_EQ(p.DataType(), TFieldType::ftDate);
    data::TParam v(QStringLiteral("V"));
    // The type follows what the variant holds: a short gives ftSmallint, not ftInteger.
    v.SetAsVariant(Variant(static_cast<short>(3)));
    EXPECT_EQ(v.DataType(), TFieldType::ftSmallint);
}

class QueryTest : public DatabaseTest {
protected:
    // Creates SAMPLE with two rows: row 1 has a value in every column, row 2 has only its ID. The
    // tests that call it rely on that contrast between filled and null fields.
    void CreateSample() {
        Db().ExecSQL(QStringLiteral(
            "CREATE TABLE SAMPLE (ID INTEGER NOT NULL, NAME VARCHAR(40), CODE CHAR(3), AMOUNT NUMERIC(18,2), "
            "SMALL SMALLINT, DAY DATE, STAMP TIMESTAMP, NOTE TEXT)"));
        SQuery ins(QStringLiteral("QryIns"));
        ins.SetConnection(&Db());
        // Assigning a list replaces the whole text at once, and the parameters are read across
        // both lines.
        ins.SQL() = QStringList{QStringLiteral("INSERT INTO SAMPLE (ID, NAME, CODE, AMOUNT, SMALL, DAY, STAMP, NOTE)"),
                                QStringLiteral("VALUES (:ID, :NAME, :CODE, :AMOUNT, :SMALL, :DAY, :STAMP, :NOTE)")};
        ins.ParamByName(QStringLiteral("ID")).SetAsInteger(1);
        ins.ParamByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Peña Ñandú, áéíóú"));
        ins.ParamByName(QStringLiteral("CODE")).SetAsString(QStringLiteral("ABC"));
        ins.ParamByName(QStringLiteral("AMOUNT")).SetAsFloat(1234567.89);
        ins.ParamByName(QStringLiteral("SMALL")).SetAsSmallInt(-7);
        ins.ParamByName(QStringLiteral("DAY")).SetAsDate(EncodeDate(2024, 2, 29));
        ins.ParamByName(QStringLiteral("STAMP")).SetAsDateTime(EncodeDateTime(2024, 3, 1, 13, 45, 30, 250));
        ins.ParamByName(QStringLiteral("NOTE")).SetAsString(QStringLiteral("línea 1\r\nlínea 2"));
        // ExecSQL returns the number of rows affected, here the one inserted.
        EXPECT_EQ(ins.ExecSQL(), 1);
        // Starts at 1 to skip ID, which is first because parameters follow their order in the
        // text. The same statement then runs again with nulls in the other seven.
        for (int i = 1; i < ins.Params().Count(); ++i) ins.Params()[i].Clear();
        ins.ParamByName(QStringLiteral("ID")).SetAsInteger(2);
        ins.ExecSQL();
    }
};

// Checks the whole path: typed setters, the database's own column types, then field types and
// values. Row 1 covers real values and row 2 the nulls.
TEST_P(QueryTest, FieldsReadBackWhatParametersWrote) {
    CreateSample();
    SQuery q(QStringLiteral("QrySample"));
    q.SetConnection(&Db());
    q.SQL().Add(QStringLiteral("SELECT * FROM SAMPLE ORDER BY ID"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(Str(q.Fields()[1].FieldName()), "NAME");
    // Written in lower case on purpose, as field lookup ignores case.
    EXPECT_EQ(q.FieldByName(QStringLiteral("name")).DataType(), TFieldType::ftString);
    EXPECT_EQ(q.FieldByName(QStringLiteral("NAME")).Size(), 40);
    // CHAR and VARCHAR columns must stay apart as field types. The value "ABC" fills the three
    // characters, so padding plays no part when it is read back.
    EXPECT_EQ(q.FieldByName(QStringLiteral("CODE")).DataType(), TFieldType::ftFixedChar);
    // An exact NUMERIC(18,2) column is presented as a floating-point field.
    EXPECT_EQ(q.FieldByName(QStringLiteral("AMOUNT")).DataType(), TFieldType::ftFloat);
    EXPECT_EQ(q.FieldByName(QStringLiteral("SMALL")).DataType(), TFieldType::ftSmallint);
    EXPECT_EQ(q.FieldByName(QStringLiteral("DAY")).DataType(), TFieldType::ftDate);
    EXPECT_EQ(q.FieldByName(QStringLiteral("STAMP")).DataType(), TFieldType::ftDateTime);

    EXPECT_EQ(q.FieldByName(QStringLiteral("ID")).AsInteger(), 1);
    EXPECT_EQ(Str(q.FieldByName(QStringLiteral("NAME")).AsString()), "Peña Ñandú, áéíóú");
    EXPECT_EQ(Str(q.FieldByName(QStringLiteral("CODE")).AsString()), "ABC");
    EXPECT_EQ(q.FieldByName(QStringLiteral("AMOUNT")).AsFloat(), 1234567.89);
    EXPECT_EQ(q.FieldByName(QStringLiteral("SMALL")).AsInteger(), -7);
    EXPECT_EQ(q.FieldByName(QStringLiteral("DAY")).AsDateTime().Value, EncodeDate(2024, 2, 29).Value);
    // A date is a whole number and can be compared exactly. A time is a fraction of a day, so a
    // difference in the last bits is allowed here.
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("STAMP")).AsDateTime().Value,
                     EncodeDateTime(2024, 3, 1, 13, 45, 30, 250).Value);
    EXPECT_EQ(Str(q.FieldByName(QStringLiteral("NOTE")).AsString()), "línea 1\r\nlínea 2");

    q.Next();
    EXPECT_FALSE(q.Eof());
    // A null field reads as the zero of the type asked for: 0.0, empty text, 0 or date value 0.
    // Only IsNull or the variant can tell it from a stored zero.
    const data::TField& amount = q.FieldByName(QStringLiteral("AMOUNT"));
    EXPECT_TRUE(amount.IsNull());
    EXPECT_EQ(amount.AsFloat(), 0.0);
    EXPECT_EQ(Str(amount.AsString()), "");
    EXPECT_TRUE(amount.AsVariant().IsNull());
    EXPECT_EQ(Str(q.FieldByName(QStringLiteral("NAME")).AsString()), "");
    EXPECT_EQ(q.FieldByName(QStringLiteral("SMALL")).AsInteger(), 0);
    EXPECT_EQ(q.FieldByName(QStringLiteral("DAY")).AsDateTime().Value, 0.0);
    // Eof becomes true only when Next moves past the last row, not on arriving at it, so a loop on
    // Eof still handles that row.
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(Str(MessageOf<EDatabaseError>([&] { q.FieldByName(QStringLiteral("MISSING")); })),
              "Campo 'MISSING' no encontrado");
}

// The literal 'a?:b' holds both a question mark and a colon. If either were taken for a parameter,
// the date would be bound to the wrong place. Row 2 has a null NAME and DAY, so only row 1 can
// match.
TEST_P(QueryTest, DateParametersMatchStoredDates) {
    CreateSample();
    SQuery q;
    q.SetConnection(&Db());
    q.SQL().Add(QStringLiteral("SELECT COUNT(*) AS N FROM SAMPLE WHERE NAME <> 'a?:b' AND DAY = :PDT_DAY"));
    q.ParamByName(QStringLiteral("PDT_DAY")).SetAsDate(EncodeDate(2024, 2, 29));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("N")).AsInteger(), 1);
    // The query is closed, given a new value and opened again with the same text. The count must
    // drop to 0, which shows that the second Open sends the new date.
    q.Close();
    q.ParamByName(QStringLiteral("PDT_DAY")).SetAsDate(EncodeDate(2024, 3, 1));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("N")).AsInteger(), 0);
}

// Every value goes to the database as the project's own formatting shows it: half a
// millisecond rounds to even (3/2048 day is 00:02:06.5625), and the last instants of
// 31/12/9999 stay on that day.
TEST_P(QueryTest, DateTimesAreSentAsTheProjectFormatsThem) {
    Db().ExecSQL(QStringLiteral("CREATE TABLE STAMPS (ID INTEGER, STAMP TIMESTAMP)"));
    const util::TDateTime lastDay = EncodeDate(9999, 12, 31);
    // The first two share a time that ends in exactly half a millisecond, on day zero and on a
    // later date. The third is the last full millisecond of 9999, and the fourth is the largest
    // double below the following midnight. The fifth is half a millisecond before the end of 2023,
    // where rounding up would reach the next year.
    const util::TDateTime values[] = {
        util::TDateTime(3.0 / 2048),
        util::ComposeDateTime(EncodeDate(2024, 2, 29), util::TDateTime(3.0 / 2048)),
        EncodeDateTime(9999, 12, 31, 23, 59, 59, 999),
        util::TDateTime(std::nextafter(lastDay.Value + 1.0, 0.0)),
        util::TDateTime(EncodeDate(2023, 12, 31).Value + (86399999.5 / 86400000.0)),
    };
    SQuery ins;
    ins.SetConnection(&Db());
    ins.SQL().Add(QStringLiteral("INSERT INTO STAMPS (ID, STAMP) VALUES (:ID, :STAMP)"));
    // The index is stored as ID, so ORDER BY ID returns the rows in the order of the array and the
    // second loop can walk both together.
    for (int i = 0; i < int(std::size(values)); ++i) {
        ins.ParamByName(QStringLiteral("ID")).SetAsInteger(i);
        ins.ParamByName(QStringLiteral("STAMP")).SetAsDateTime(values[i]);
        ins.ExecSQL();
    }
    SQuery q;
    q.SetConnection(&Db());
    q.SQL().Add(QStringLiteral("SELECT ID, STAMP FROM STAMPS ORDER BY ID"));
    q.Open();
    const QString pattern = QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz");
    for (const util::TDateTime value : values) {
        // Ends the test when a row is missing, rather than comparing against a field past the end.
        ASSERT_FALSE(q.Eof());
        // Compares formatted text, not doubles: the values carry finer fractions than a
        // millisecond, and the rule is that both sides look the same when formatted.
        EXPECT_EQ(Str(util::FormatDateTime(pattern, q.FieldByName(QStringLiteral("STAMP")).AsDateTime())),
                  Str(util::FormatDateTime(pattern, value)));
        q.Next();
    }
    // Fixed texts for the formatter itself, since the loop would also pass if both sides were
    // wrong in the same way. For values[0], 3/2048 of a day is 126562.5 ms, which rounds to the
    // even 126562, or 00:02:06.562.
    EXPECT_EQ(Str(util::FormatDateTime(pattern, values[0])), "1899-12-30 00:02:06.562");
    EXPECT_EQ(Str(util::FormatDateTime(pattern, values[3])), "9999-12-31 23:59:59.999");
}

TEST_P(QueryTest, ErrorsCarryTheDatabaseMessage) {
    SQuery q(QStringLiteral("QryBad"));
    q.SetConnection(&Db());
    q.SQL().Add(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
    const QString message = MessageOf<EDatabaseError>([&] { q.Open(); });
    // Databases may change the case of unquoted names, as PostgreSQL does to lower case, so the
    // table name is looked for without regard to case.
    EXPECT_TRUE(message.contains(QLatin1String("no_such_table"), Qt::CaseInsensitive)) << Str(message);
    // A failed Open must leave the query closed.
    EXPECT_FALSE(q.Active());
    const QString exec =
        MessageOf<EDatabaseError>([&] { Db().ExecSQL(QStringLiteral("INSERT INTO NO_SUCH_TABLE VALUES (1)")); });
    EXPECT_TRUE(exec.contains(QLatin1String("no_such_table"), Qt::CaseInsensitive)) << Str(exec);
}

TEST_P(QueryTest, TransactionRollsBackWhenLeftUncommitted) {
    Db().ExecSQL(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    {
        // Leaves its block without Commit, so the destructor rolls back the insert of 1. The
        // second block commits, and only its 2 remains.
        data::Transaction t(Db());
        Db().ExecSQL(QStringLiteral("INSERT INTO T VALUES (1)"));
    }
    {
        data::Transaction t(Db());
        Db().ExecSQL(QStringLiteral("INSERT INTO T VALUES (2)"));
        t.Commit();
    }
    SQuery q;
    q.SetConnection(&Db());
    q.SQL().Add(QStringLiteral("SELECT A FROM T"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("A")).AsInteger(), 2);
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(QueryTest);

}  // namespace
}  // namespace zelvar::testing
