// The database kinds, their dialect table checked against the real databases, and who
// owns a transaction.
#include "data/DriverKind.h"
#include "data/SDatabase.h"
#include "tests/data/DataTestHelpers.h"
#include "tests/support/TestDatabases.h"

#include <QSqlError>
#include <QSqlQuery>

namespace zelvar::testing {
namespace {

using data::DriverKind;
using util::EDatabaseError;

// Each row is checked in both directions: the kind gives its name, and that name, the other
// spellings and the Qt driver name all lead back to the kind. Upper and lower case are mixed on
// purpose, as in "pg" and "PostgreSQL", since parsing has to ignore case.
TEST(DriverKindTest, NamesAndTheirSpellings) {
    struct Case {
        DriverKind Kind;
        const char* Name;
        const char* QtDriver;
        // Must hold at least one entry, because front() is also passed to SetDriverID below.
        std::vector<const char*> Spellings;
    };
    const Case cases[] = {
        {DriverKind::SQLite, "SQLITE", "QSQLITE", {"sqlite", "SQLite3", "QSQLITE", ""}},
        {DriverKind::PostgreSQL, "PG", "QPSQL", {"pg", "postgres", "PostgreSQL", "QPSQL", "pgsql"}},
        {DriverKind::SqlServer, "MSSQL", "QODBC", {"mssql", "SqlServer", "QODBC", "odbc"}},
        {DriverKind::Oracle, "ORA", "QOCI", {"ora", "Oracle", "QOCI"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Str(data::DriverKindName(c.Kind)), c.Name);
        EXPECT_EQ(data::ParseDriverKind(QString::fromLatin1(c.Name)), c.Kind);
        for (const char* spelling : c.Spellings)
            EXPECT_EQ(data::ParseDriverKind(QString::fromLatin1(spelling)), c.Kind);
        EXPECT_EQ(data::DriverKindOfQtDriver(QString::fromLatin1(c.QtDriver)), c.Kind);
        // A new object for each row, so no driver is left over from the row before, and it is
        // never opened. SetDriverID takes any spelling while both getters return the kind's one
        // name: "mssql" goes in and "MSSQL" comes out.
        data::SDatabase db;
        db.SetDriverID(QString::fromLatin1(c.Spellings.front()));
        EXPECT_EQ(Str(db.DriverName()), c.Name);
        EXPECT_EQ(Str(db.DriverID()), c.Name);
    }
    // The two lookups treat an unknown driver differently: DriverKindOfQtDriver returns nullopt,
    // while ParseDriverKind throws and must quote the refused text in its message.
    EXPECT_EQ(data::DriverKindOfQtDriver(QStringLiteral("QMYSQL")), std::nullopt);
    const QString message = MessageOf<EDatabaseError>([] { data::ParseDriverKind(QStringLiteral("QMYSQL")); });
    EXPECT_TRUE(message.contains(QLatin1String("\"QMYSQL\""))) << Str(message);
    // Test failures print a kind under its full name, which differs from the "PG" that
    // DriverKindName returns.
    EXPECT_EQ(::testing::PrintToString(DriverKind::PostgreSQL), "PostgreSQL");
}

// Compares generated text only, so it covers SQL Server and Oracle without a connection to either.
TEST(DriverKindTest, TextForTheServerKinds) {
    // Style 23 makes CONVERT read the text as yyyy-mm-dd, whatever date order the session uses.
    EXPECT_EQ(Str(data::SqlDateLiteral(DriverKind::SqlServer, QStringLiteral("2024-01-31"))),
              "CONVERT(DATE, '2024-01-31', 23)");
    EXPECT_EQ(Str(data::SqlDateLiteral(DriverKind::Oracle, QStringLiteral("2024-01-31"))), "DATE '2024-01-31'");
    EXPECT_EQ(Str(data::SavepointSql(DriverKind::SqlServer, QStringLiteral("s"))), "SAVE TRANSACTION s");
    EXPECT_EQ(Str(data::UndoSavepointSql(DriverKind::SqlServer, QStringLiteral("s"))), "ROLLBACK TRANSACTION s");
    // Neither server has a statement that releases a savepoint. Empty text means there is nothing
    // to run, so a caller has to test for it before executing.
    EXPECT_TRUE(data::ReleaseSavepointSql(DriverKind::SqlServer, QStringLiteral("s")).isEmpty());
    EXPECT_TRUE(data::ReleaseSavepointSql(DriverKind::Oracle, QStringLiteral("s")).isEmpty());
    // Oracle puts nulls last in an ascending sort unless told otherwise. SQL Server already puts
    // them first, so there the column name alone is enough.
    EXPECT_EQ(Str(data::AscendingNullsFirst(DriverKind::Oracle, QStringLiteral("A"))), "A NULLS FIRST");
    EXPECT_EQ(Str(data::AscendingNullsFirst(DriverKind::SqlServer, QStringLiteral("A"))), "A");
    EXPECT_FALSE(data::DialectOf(DriverKind::Oracle).MultiRowValues);
    // SQL Server accepts at most 2100 parameters in one request, so the budget may be lower but
    // not higher.
    EXPECT_LE(data::DialectOf(DriverKind::SqlServer).ParameterBudget, 2100);
}

// Runs its tests once per database kind handed over by the instantiation at the end. The kind is
// the test parameter, and the same kind selects the SQL text that is then executed on Db().
class DialectTest : public DatabaseTest {
protected:
    // Returns the first column of the first row. The query runs on the connection's own handle, so
    // it sees that connection's uncommitted work. An error or an empty result is recorded as a
    // test failure and gives an invalid QVariant, which toInt() turns into 0, so the test goes on
    // instead of stopping.
    QVariant Scalar(const QString& sql) {
        QSqlQuery q(Db().SqlDatabase());
        if (!q.exec(sql) || !q.next()) {
            ADD_FAILURE() << Str(sql) << ": " << Str(q.lastError().text());
            return {};
        }
        return q.value(0);
    }
    DriverKind Kind() const { return GetParam(); }
};

// Executes the dialect's literals, concatenation, null ordering and savepoint texts on a live
// database, where a wrong text fails or changes a count.
TEST_P(DialectTest, TheTableSpeaksTheDatabasesOwnSql) {
    Db().ExecSQL(QStringLiteral("CREATE TABLE T (K INTEGER, D DATE, S VARCHAR(10))"));
    Db().ExecSQL(QStringLiteral("INSERT INTO T VALUES (1, %1, 'b')")
                     .arg(data::SqlDateLiteral(Kind(), QStringLiteral("2024-02-29"))));
    Db().ExecSQL(QStringLiteral("INSERT INTO T VALUES (2, NULL, NULL)"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM T WHERE D = %1")
                         .arg(data::SqlDateLiteral(Kind(), QStringLiteral("2024-02-29"))))
                  .toInt(),
              1);
    // The stored date counts as midnight, so a literal one millisecond later must be greater. Row
    // 2 has a null D, which matches no comparison, so the count stays at 1.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM T WHERE D < %1")
                         .arg(data::SqlDateTimeLiteral(Kind(), QStringLiteral("2024-02-29 00:00:00.001"))))
                  .toInt(),
              1);
    // The dialect's operator takes the place of %1, so 'a' joined to the 'b' in row 1 gives "ab".
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 'a'%1S FROM T WHERE K = 1").arg(QLatin1String(Db().SqlDialect().Concat)))
                  .toString(),
              QStringLiteral("ab"));
    // Row 2 has the null S. Its K comes back first only if nulls sort ahead of 'b'.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT K FROM T ORDER BY %1").arg(data::AscendingNullsFirst(Kind(), "S"))).toInt(),
              2);

    // The savepoint needs an open transaction around it. The delete empties T after the savepoint,
    // and undoing to it must bring both rows back while the transaction stays open for Commit.
    Db().StartTransaction();
    QSqlQuery q(Db().SqlDatabase());
    ASSERT_TRUE(q.exec(data::SavepointSql(Kind(), QStringLiteral("sp")))) << Str(q.lastError().text());
    ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM T")));
    ASSERT_TRUE(q.exec(data::UndoSavepointSql(Kind(), QStringLiteral("sp")))) << Str(q.lastError().text());
    const QString release = data::ReleaseSavepointSql(Kind(), QStringLiteral("sp"));
    if (!release.isEmpty()) {
        ASSERT_TRUE(q.exec(release)) << Str(q.lastError().text());
    }
    Db().Commit();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 2);
}

// ExecSQL refuses text that starts or ends a transaction, so StartTransaction, Commit and Rollback
// stay the only way to do it and InTransaction keeps matching the real state.
TEST_P(DialectTest, TransactionsBelongToTheConnection) {
    Db().ExecSQL(QStringLiteral("CREATE TABLE T (K INTEGER)"));
    // Case, leading blanks, a trailing semicolon and an extra word such as "work" must not let a
    // statement through. No transaction is open here, so InTransaction has to stay false after
    // each refusal.
    for (const char* text : {"BEGIN", "begin immediate", "BEGIN TRANSACTION", "START TRANSACTION", "COMMIT", "  end;",
                             "ROLLBACK", "rollback work"}) {
        const QString message = MessageOf<EDatabaseError>([&] { Db().ExecSQL(QString::fromLatin1(text)); });
        EXPECT_FALSE(message.isEmpty()) << text;
        EXPECT_FALSE(Db().InTransaction()) << text;
    }
    Db().StartTransaction(data::SDatabase::Start::Immediate);
    EXPECT_TRUE(Db().InTransaction());
    Db().ExecSQL(QStringLiteral("INSERT INTO T VALUES (1)"));
    // Savepoint statements are allowed through ExecSQL. "ROLLBACK TO SAVEPOINT" begins with the
    // same word as a refused text, but it leaves the transaction open, so it must be neither
    // refused nor taken for its end.
    Db().ExecSQL(QStringLiteral("SAVEPOINT a"));
    Db().ExecSQL(QStringLiteral("ROLLBACK TO SAVEPOINT a"));
    EXPECT_TRUE(Db().InTransaction());
    Db().Rollback();
    EXPECT_FALSE(Db().InTransaction());
    // The row was inserted inside the transaction, so Rollback leaves T empty.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 0);
}

TEST_P(DialectTest, AnImmediateStartHoldsTheWriteLockAtOnce) {
    if (Kind() != DriverKind::SQLite) GTEST_SKIP() << "the server kinds lock rows in the read";
    Db().ExecSQL(QStringLiteral("CREATE TABLE T (K INTEGER)"));
    // A second connection to the same database is needed, since a connection is not blocked by its
    // own lock.
    auto other = Fresh().Connect(QStringLiteral("Other"));
    // SQLite then reports a locked database at once. With a waiting time, the insert below would
    // only sit it out, because this same thread holds the lock.
    other->ExecSQL(QStringLiteral("PRAGMA busy_timeout = 0"));
    Db().StartTransaction();
    other->ExecSQL(QStringLiteral("INSERT INTO T VALUES (1)"));  // a deferred start locks nothing yet
    Db().Rollback();
    Db().StartTransaction(data::SDatabase::Start::Immediate);
    EXPECT_THROW(other->ExecSQL(QStringLiteral("INSERT INTO T VALUES (2)")), EDatabaseError);
    // Commit gives the lock back, so the next insert succeeds. Rows 1 and 3 are stored and row 2
    // was refused, which makes the final count 2.
    Db().Commit();
    EXPECT_FALSE(Db().InTransaction());
    other->ExecSQL(QStringLiteral("INSERT INTO T VALUES (3)"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 2);
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(DialectTest);

}  // namespace
}  // namespace zelvar::testing
