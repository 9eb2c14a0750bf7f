/*
 * Tests the library's SQL text helpers on real datasets. VerOrden rewrites the ORDER BY part of a
 * query and opens it again, so both the resulting text and the order of the rows are checked.
 * SentenciaWhere only reads a client dataset's command text and needs no database.
 */
#include "tests/log/LibraryDatabaseTest.h"

#include <gtest/gtest.h>

namespace zelvar::testing {
namespace {

class SqlHelpersTest : public LibraryDatabaseTest {};

TEST_P(SqlHelpersTest, VerOrdenReplacesTheSortAndReopens) {
    // Inserted as B, A, C, so that neither sort order can pass by returning the rows as they were
    // inserted.
    Db().ExecSQL(QStringLiteral("INSERT INTO GN_PROGR (COD_PROG) VALUES ('B')"));
    Db().ExecSQL(QStringLiteral("INSERT INTO GN_PROGR (COD_PROG) VALUES ('A')"));
    Db().ExecSQL(QStringLiteral("INSERT INTO GN_PROGR (COD_PROG) VALUES ('C')"));
    data::SQuery query;
    query.SetConnection(&Db());
    query.SQL() = QStringList{QStringLiteral("SELECT COD_PROG"), QStringLiteral("FROM GN_PROGR")};

    lib->VerOrden(query, QStringLiteral("COD_PROG DESC"));
    EXPECT_TRUE(query.Active());
    EXPECT_EQ(query.SQL().Lines(), (QStringList{QStringLiteral("SELECT COD_PROG"), QStringLiteral("FROM GN_PROGR"),
                                                QStringLiteral(" ORDER BY COD_PROG DESC")}));
    EXPECT_EQ(query.FieldByName(QStringLiteral("COD_PROG")).AsString(), QStringLiteral("C"));

    lib->VerOrden(query, QStringLiteral("COD_PROG"));
    EXPECT_EQ(query.FieldByName(QStringLiteral("COD_PROG")).AsString(), QStringLiteral("A"));

    lib->VerOrden(query, QStringLiteral(" "));
    // The second call joined the text before the old sort into one line ending in a blank and
    // added its ORDER BY as another. Cutting that sort again leaves both blanks, with the line
    // break between them.
    EXPECT_EQ(query.SQL().Lines(), QStringList{QStringLiteral("SELECT COD_PROG\r\nFROM GN_PROGR\r\n \r\n ")});
    EXPECT_TRUE(query.Active());
    EXPECT_EQ(query.RecordCount(), 3);
}

TEST_P(SqlHelpersTest, VerOrdenOnAnUnknownColumnRaisesWithTheTextChanged) {
    data::SQuery query;
    query.SetConnection(&Db());
    query.SQL() = QStringList{QStringLiteral("SELECT COD_PROG FROM GN_PROGR")};
    EXPECT_THROW(lib->VerOrden(query, QStringLiteral("NO_EXISTE")), util::EDatabaseError);
    // The ORDER BY line is already in the text when the open fails, and it stays there.
    EXPECT_EQ(query.SQL().Count(), 2);
    EXPECT_FALSE(query.Active());
}

TEST(SentenciaWhereLibraryTest, ReadsTheClientDatasetsCommandText) {
    TDtmGnLibre lib;
    data::SClientDataSet qbe;
    qbe.SQL() =
        QStringList{QStringLiteral("SELECT A.COD_EMPL"), QStringLiteral("  FROM NM_DNCMO A"),
                    QStringLiteral(" WHERE A.COD_EMPR = 1"), QStringLiteral("   AND A.FEC_PROC = :PDTFEC_PROC")};
    EXPECT_EQ(lib.SentenciaWhere(qbe), QStringLiteral("WHERE A.COD_EMPR = 1\r\n   AND A.FEC_PROC = :PDTFEC_PROC\r\n"));
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(SqlHelpersTest);

}  // namespace
}  // namespace zelvar::testing
