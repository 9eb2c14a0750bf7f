/*
 * Exercises the error log against live databases. InicLog opens a session and stores its company,
 * user, program, date and thread in fields of the library object, and the GrabarLog calls then
 * turn those fields into a GN_DLOGE row. Tests normally call Start, write entries and read the
 * table back through LogRows. Because the session lives in public fields, some tests change them
 * between two writes to act as another thread or another spelling of the same user.
 */
#include "library/log/LogStatements.h"
#include "tests/log/LibraryDatabaseTest.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

namespace zelvar::testing {
namespace {

const util::TDateTime kProcessDate = util::EncodeDate(2024, 4, 30);

class LogSessionTest : public LibraryDatabaseTest {
protected:
    void SetUp() override {
        LibraryDatabaseTest::SetUp();
        // A skip or fatal failure in the base only returns from the base method, so it is tested
        // here before the database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // InicLog looks the program up in this master table. Without the row gStCodProg would end
        // up empty, as it does for NOEXISTE below.
        Db().ExecSQL(QStringLiteral("INSERT INTO GN_PROGR (COD_PROG) VALUES ('ZNMINCOS')"));
    }

    void Start(const QString& program = QStringLiteral("ZNMINCOS"), const QString& user = QStringLiteral("ANA"),
               int32_t thread = 1) {
        lib->InicLog(program, 3, 77, Db(), user, kProcessDate, QStringLiteral("unused"), thread);
    }

    // Tests address the columns by position, so row[6] is TXT_ERRO; a change to the select list
    // shifts those indexes. Ordering by thread makes rows[0] the lowest thread.
    std::vector<Row> LogRows() {
        return Rows(Db(), QStringLiteral("SELECT COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, RMT_THRD, RMT_ERRO, TXT_ERRO, "
                                         "ACT_ESTA, ACT_USUA, FEC_PROC FROM GN_DLOGE ORDER BY RMT_THRD"));
    }
};

TEST_P(LogSessionTest, ProgramCodeIsTakenAsTheMasterStoresIt) {
    Start(QStringLiteral("znmincos  "));
    EXPECT_EQ(lib->gStCodProg, QStringLiteral("ZNMINCOS"));
    EXPECT_FALSE(lib->QryGnProgr.Active());

    Start(QStringLiteral("NOEXISTE"));
    EXPECT_EQ(lib->gStCodProg, QString());
    EXPECT_FALSE(lib->QryGnProgr.Active());
}

TEST_P(LogSessionTest, SessionValuesAndStatementsComeFromTheConnection) {
    // Leaves an error flag and one cached entry behind on purpose, so the checks below prove that
    // Start resets both.
    lib->gBoIndErro = true;
    lib->CdsRptErrores.CreateDataSet();
    lib->GrabarLogQ2Cli(QStringLiteral("anterior"));
    Start();

    EXPECT_EQ(lib->gSmCodigoEmpresa, 3);
    EXPECT_EQ(lib->gInRmtLogP, 77);
    EXPECT_EQ(lib->gInRmtThrd, 1);
    EXPECT_EQ(lib->gStCodUsua, QStringLiteral("ANA"));
    EXPECT_EQ(lib->gDtFecProc.Value, kProcessDate.Value);
    EXPECT_FALSE(lib->gBoIndErro);
    EXPECT_FALSE(lib->gBoCacheLogErrores);
    EXPECT_TRUE(lib->CdsRptErrores.Active());
    EXPECT_EQ(lib->CdsRptErrores.RecordCount(), 0);
    EXPECT_EQ(lib->QryUpdGnDloge.SQL().Lines(), log::AppendEntrySql(Db().Kind()));
    EXPECT_EQ(lib->QryGnDlogeIns.SQL().Lines(), log::InsertRunRowSql(Db().Kind()));
    EXPECT_EQ(lib->QryGnDlogeCount.Connection(), &Db());
    EXPECT_EQ(lib->QryInsGnDlogeCache.Connection(), &Db());
}

TEST_P(LogSessionTest, ASecondSessionKeepsTheFirstUser) {
    Start(QStringLiteral("ZNMINCOS"), QStringLiteral("ANA"));
    Start(QStringLiteral("ZNMINCOS"), QStringLiteral("LUIS"));
    EXPECT_EQ(lib->gStCodUsua, QStringLiteral("ANA"));
}

TEST_P(LogSessionTest, InMemoryStartKeepsTheRunValues) {
    Start();
    lib->GrabarLogQ2Cli(QStringLiteral("uno"));
    // The overload without arguments clears the error flag and the in-memory entries but leaves
    // the session fields from Start alone.
    lib->InicLog();
    EXPECT_EQ(lib->gSmCodigoEmpresa, 3);
    EXPECT_EQ(lib->gInRmtLogP, 77);
    EXPECT_EQ(lib->gStCodUsua, QStringLiteral("ANA"));
    EXPECT_EQ(lib->gStCodProg, QStringLiteral("ZNMINCOS"));
    EXPECT_EQ(lib->gDtFecProc.Value, kProcessDate.Value);
    EXPECT_FALSE(lib->gBoIndErro);
    EXPECT_EQ(lib->CdsRptErrores.RecordCount(), 0);
}

TEST_P(LogSessionTest, FirstEntryInsertsTheRunRowAndLaterOnesAppend) {
    Start();
    // The code 7.6 is written rounded, as 8. The bracketed driver tags and the DBO. owner are
    // taken out of the text, which gives "<b>8:</b>  Falla en NM_DNCMO".
    lib->GrabarLog(util::Variant(7.6), QStringLiteral("[Microsoft][ODBC][SQL Server]Falla en DBO.NM_DNCMO"));
    EXPECT_TRUE(lib->gBoIndErro);
    lib->GrabarLogQ2(QStringLiteral("Segunda"));

    const std::vector<Row> rows = LogRows();
    ASSERT_EQ(rows.size(), 1u);
    const Row& row = rows[0];
    EXPECT_EQ(row[0].AsInteger(), 3);
    EXPECT_EQ(row[1].AsInteger(), 77);
    EXPECT_EQ(row[2].AsString().trimmed(), QStringLiteral("ANA"));  // fixed-width on the suite's tables
    EXPECT_EQ(row[3].AsString().trimmed(), QStringLiteral("ZNMINCOS"));
    EXPECT_EQ(row[4].AsInteger(), 1);
    EXPECT_EQ(row[5].AsInteger(), 0);
    EXPECT_EQ(row[6].AsString(), QStringLiteral("<b>8:</b>  Falla en NM_DNCMO\r\nSegunda"));
    EXPECT_EQ(row[7].AsString(), QStringLiteral("A"));
    EXPECT_EQ(row[8].AsString(), QStringLiteral("ANA"));
    EXPECT_EQ(row[9].AsDate().Value, kProcessDate.Value);
}

TEST_P(LogSessionTest, AnotherThreadStartsItsOwnRow) {
    Start();
    lib->GrabarLogQ2(QStringLiteral("hilo uno"));
    // The thread is part of what identifies a run's row, so changing the field is enough to make
    // the next entry insert a second row.
    lib->gInRmtThrd = 2;
    lib->GrabarLogQ2(QStringLiteral("hilo dos"));
    lib->GrabarLogQ2(QStringLiteral("otra vez"));

    const std::vector<Row> rows = LogRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][6].AsString(), QStringLiteral("hilo uno"));
    EXPECT_EQ(rows[1][6].AsString(), QStringLiteral("hilo dos\r\notra vez"));
}

TEST_P(LogSessionTest, RunRowIsFoundWhateverTheCaseAndTrailingBlanksOfUserAndProgram) {
    Start(QStringLiteral("ZNMINCOS"), QStringLiteral("ana  "));
    lib->GrabarLogQ2(QStringLiteral("uno"));
    // Respells both fields between the writes. The second entry must still find the row stored
    // under "ana  ", or there would be two rows.
    lib->gStCodUsua = QStringLiteral("ANA");
    lib->gStCodProg = QStringLiteral("znmincos ");
    lib->GrabarLogQ2(QStringLiteral("dos"));

    const std::vector<Row> rows = LogRows();
    ASSERT_EQ(rows.size(), 1u);
    // As held, not trimmed; a fixed-width column of the suite's tables pads it.
    EXPECT_EQ(rows[0][2].AsString(),
              OnSuiteSchema() && IsPostgres() ? QStringLiteral("ana     ") : QStringLiteral("ana  "));
    EXPECT_EQ(rows[0][6].AsString(), QStringLiteral("uno\r\ndos"));
}

TEST_P(LogSessionTest, LongEntryIsCutOnInsertAndKeptWholeOnAppend) {
    Start();
    const QString longText(1500, u'x');
    lib->GrabarLog(util::Variant(QStringLiteral("C1")), longText);
    lib->GrabarLog(util::Variant(QStringLiteral("C2")), longText);

    const QString stored = LogRows().at(0)[6].AsString();
    // The prefix "<b>C1:</b>  " takes 12 characters, so the 1024 kept on insert hold it and 1012
    // of the 1500 x's. The append adds a line break of 2, another prefix of 12 and the whole 1500,
    // 2538 in all.
    const QString first = (QStringLiteral("<b>C1:</b>  ") + longText).left(1024);
    EXPECT_EQ(stored.size(), 1024 + 2 + 12 + 1500);
    EXPECT_EQ(stored, first + QStringLiteral("\r\n<b>C2:</b>  ") + longText);
}

TEST_P(LogSessionTest, WithoutCodeTheEntryIsNeverCut) {
    Start();
    const QString longText(1500, u'y');
    lib->GrabarLogQ2(longText);
    EXPECT_EQ(LogRows().at(0)[6].AsString(), longText);
}

TEST_P(LogSessionTest, DirectWriteFailureIsPrefixedAndStillMarksTheRun) {
    Start();
    // With the table gone, the next write is certain to fail in the database.
    Db().ExecSQL(QStringLiteral("DROP TABLE GN_DLOGE"));
    const QString message =
        MessageOf<util::EDatabaseError>([&] { lib->GrabarLog(util::Variant(1), QStringLiteral("x")); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Error GrabarLog: "))) << message.toStdString();
    // The prefix alone is 17 characters long, so a longer message proves that the database's own
    // reason follows it.
    EXPECT_GT(message.size(), 17);
    EXPECT_TRUE(lib->gBoIndErro);
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(LogSessionTest);
ZELVAR_INSTANTIATE_SUITE_SCHEMA_TESTS(LogSessionTest);

}  // namespace
}  // namespace zelvar::testing
