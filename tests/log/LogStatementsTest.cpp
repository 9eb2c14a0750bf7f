/*
 * Compares the log's SQL builders with their expected text, down to blanks and line breaks,
 * without a database. The append and insert statements depend on the driver kind, while the
 * queries and clean-up statements are fixed. Parameter names are part of the compared text, so
 * renaming one shows up here.
 */
#include "library/log/LogStatements.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

namespace zelvar::log {
namespace {

// Old text, carriage return, line feed and new entry, joined with the || operator.
const QString kOtherAppend = QStringLiteral(" TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO ");
// In SQL Server a + between shorter strings cuts the result at their size limit. Casting one side
// to NVARCHAR(MAX) makes the whole result that type, so a long log text can keep growing.
const QString kMssqlAppend =
    QStringLiteral(" TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) + :PST_TXT_ERRO ");

// Drivers differ in the SET line alone. The WHERE part names the five columns that identify a
// run's row, so an append cannot touch the row of another thread or user.
QStringList ExpectedAppend(const QString& setLine) {
    return {QStringLiteral(" UPDATE GN_DLOGE SET "),
            setLine,
            QStringLiteral(" WHERE COD_EMPR = :PSM_COD_EMPR "),
            QStringLiteral("   AND RMT_LOGP = :PIN_RMT_LOGP "),
            QStringLiteral("   AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA) "),
            QStringLiteral("   AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG) "),
            QStringLiteral("   AND RMT_THRD = :PIN_RMT_THRD ")};
}

TEST(LogStatementsTest, AppendUsesCastOnlyForMssql) {
    EXPECT_EQ(AppendEntrySql(data::DriverKind::SqlServer), ExpectedAppend(kMssqlAppend));
    EXPECT_EQ(AppendEntrySql(data::DriverKind::Oracle), ExpectedAppend(kOtherAppend));
    EXPECT_EQ(AppendEntrySql(data::DriverKind::PostgreSQL), ExpectedAppend(kOtherAppend));
    EXPECT_EQ(AppendEntrySql(data::DriverKind::SQLite), ExpectedAppend(kOtherAppend));
}

TEST(LogStatementsTest, InsertDropsRmtErroOnlyForOracle) {
    // The column and its parameter stand on lines of their own, each with its leading comma, so
    // both can be left out without touching the lines around them.
    const QStringList withNumber = {
        QStringLiteral(" INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, "),
        QStringLiteral("                       COD_EMPR, RMT_LOGP, COD_USUA, "),
        QStringLiteral("                       COD_PROG, FEC_PROC, "),
        QStringLiteral("                       RMT_THRD, TXT_ERRO  "),
        QStringLiteral(", RMT_ERRO "),
        QStringLiteral(") "),
        QStringLiteral(" VALUES (:PST_ACT_USUA, :PDT_ACT_HORA, :PST_ACT_ESTA, "),
        QStringLiteral("         :PSM_COD_EMPR, :PIN_RMT_LOGP, :PST_COD_USUA, "),
        QStringLiteral("         :PST_COD_PROG, :PDT_FEC_PROC, "),
        QStringLiteral("         :PIN_RMT_THRD, :PST_TXT_ERRO  "),
        QStringLiteral(", :PIN_RMT_ERRO "),
        QStringLiteral(") "),
    };
    QStringList oracle = withNumber;
    // Both lines have to go together, because an INSERT with unequal numbers of columns and values
    // is rejected.
    oracle.removeAll(QStringLiteral(", RMT_ERRO "));
    oracle.removeAll(QStringLiteral(", :PIN_RMT_ERRO "));

    EXPECT_EQ(InsertRunRowSql(data::DriverKind::SqlServer), withNumber);
    EXPECT_EQ(InsertRunRowSql(data::DriverKind::PostgreSQL), withNumber);
    EXPECT_EQ(InsertRunRowSql(data::DriverKind::Oracle), oracle);
}

TEST(LogStatementsTest, FixedQueriesAsStored) {
    EXPECT_EQ(ProgramLookupSql().join(u'\n'),
              QStringLiteral("SELECT COD_PROG\nFROM GN_PROGR\nWHERE UPPER (COD_PROG) = UPPER (:PSTCODPROG)"));
    // The count uses the same five conditions as the append, so the row it finds is the row that
    // would be updated.
    EXPECT_EQ(RunRowCountSql().join(u'\n'),
              QStringLiteral("SELECT COUNT(COD_EMPR) AS CONTEO\nFROM GN_DLOGE\nWHERE COD_EMPR = :PSM_COD_EMPR\n"
                             "  AND RMT_LOGP = :PIN_RMT_LOGP\n  AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA)\n"
                             "  AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG)\n  AND RMT_THRD = :PIN_RMT_THRD"));
    // WHERE 1 = 0 returns no rows but still describes the columns, which gives the cached dataset
    // its fields without loading the log.
    EXPECT_EQ(CachedInsertSelectSql().join(u'\n'),
              QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA,\nCOD_EMPR, RMT_LOGP, COD_USUA,\n"
                             "COD_PROG, FEC_PROC, RMT_ERRO,\nRMT_THRD, TXT_ERRO\nFROM GN_DLOGE\nWHERE 1 = 0"));
}

TEST(LogStatementsTest, CleanUpStatementsSentWhole) {
    // The thread is not among the conditions, so the rows of all threads of a run go together.
    // Both sides are trimmed here, so a parameter with trailing blanks also matches.
    EXPECT_EQ(DeleteLogDetailSql(),
              QStringLiteral(
                  " DELETE FROM GN_DLOGE  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    AND "
                  "(UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND (UPPER(RTRIM(COD_PROG)) = "
                  "UPPER(RTRIM(:PST_COD_PROG))) "));
    EXPECT_EQ(DeleteLogHeaderSql(),
              QStringLiteral(
                  " DELETE FROM GN_LOGPR  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    AND "
                  "(UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND (UPPER(RTRIM(COD_PROG)) = "
                  "UPPER(RTRIM(:PST_COD_PROG))) "));
    // This record is found by RMT_IPRO instead of RMT_LOGP. User and program are compared without
    // RTRIM, so trailing blanks matter where the database counts them.
    EXPECT_EQ(DeleteProcessRecordSql(),
              QStringLiteral(
                  " DELETE FROM GN_RGPRO  WHERE (COD_EMPR = :PSM_COD_EMPR) AND        (RMT_IPRO = :PIN_RMT_IPRO) AND "
                  "       (UPPER (COD_USUA) = UPPER (:PST_COD_USUA)) AND        (UPPER (COD_PROG) = UPPER "
                  "(:PST_COD_PROG)) "));
}

}  // namespace
}  // namespace zelvar::log
