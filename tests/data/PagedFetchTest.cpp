// A client dataset that opens on the first packet of its result and fetches the rest as
// it is needed, through the in-process server, on SQLite and PostgreSQL.
#include "data/InProcessAppServer.h"
#include "data/SClientDataSet.h"
#include "data/SDCOMConnection.h"
#include "data/SQuery.h"
#include "server/ServerServices.h"
#include "tests/data/DataTestHelpers.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelvar::data {
namespace {

constexpr int kRows = 10000;
constexpr int kPacket = 1000;

class PagedFetchTest : public testing::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped()) return;
        Db().ExecSQL(QStringLiteral("CREATE TABLE T (K INTEGER NOT NULL, NOMBRE VARCHAR(20))"));
        Db().ExecSQL(QStringLiteral("CREATE TABLE U (K INTEGER)"));
        Db().ExecSQL(
            IsPostgres()
                ? QStringLiteral("INSERT INTO T SELECT k, 'N' || k FROM generate_series(1, %1) AS k").arg(kRows)
                : QStringLiteral("INSERT INTO T WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n "
                                 "WHERE k < %1) SELECT k, 'N' || k FROM n")
                      .arg(kRows));
        server::ConnectInProcess(m_server, Db());
        ds.SetRemoteServer(&m_server);
        ds.SetProviderName(QStringLiteral("DtsPTemporal"));
        ds.SetCommandText(QStringLiteral("SELECT K, NOMBRE FROM T ORDER BY K"));
        ds.SetPacketRecords(kPacket);
    }
    void TearDown() override {
        ds.Close();
        DatabaseTest::TearDown();
    }

    int K(int record) { return ds.CellValue(record, 0).AsInteger(); }

    SDCOMConnection m_server;
    SClientDataSet ds{QStringLiteral("Cds")};
};

TEST_P(PagedFetchTest, OpensOnTheFirstPacketAndReadsTheRestInOrderAsItGoes) {
    ds.Open();
    EXPECT_EQ(ds.FetchedCount(), kPacket);
    EXPECT_FALSE(ds.AllFetched());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NOMBRE")).AsString(), QStringLiteral("N1"));

    std::vector<int> seen;
    for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(ds.FieldByName(QStringLiteral("K")).AsInteger());
    ASSERT_EQ(int(seen.size()), kRows);
    for (int i = 0; i < kRows; ++i) ASSERT_EQ(seen[size_t(i)], i + 1) << "record " << i;
    EXPECT_TRUE(ds.AllFetched());

    // A reopen starts over on the first packet.
    ds.Close();
    ds.Open();
    EXPECT_EQ(ds.FetchedCount(), kPacket);
    EXPECT_EQ(ds.FetchMore(10), 10);
    EXPECT_EQ(K(kPacket + 9), kPacket + 10);
}

TEST_P(PagedFetchTest, WhatNeedsTheWholeResultFetchesTheRestFirst) {
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), kRows);
    EXPECT_TRUE(ds.AllFetched());

    ds.Close();
    ds.Open();
    ds.Last();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("K")).AsInteger(), kRows);

    ds.Close();
    ds.Open();
    ASSERT_TRUE(ds.Locate(QStringLiteral("K"), util::Variant(kRows - 1)));
    EXPECT_EQ(ds.RecNo(), kRows - 1);

    ds.Close();
    ds.Open();
    ds.SetRecNo(kPacket * 5 + 1);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("K")).AsInteger(), kPacket * 5 + 1);

    // The filter holds for the rows of later packets too, none of which passes in the first.
    ds.Close();
    ds.SetFilter(QStringLiteral("K > %1").arg(kRows - 10));
    ds.SetFiltered(true);
    ds.Open();
    EXPECT_FALSE(ds.IsEmpty());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("K")).AsInteger(), kRows - 9);
    EXPECT_EQ(ds.RecordCount(), 10);
}

// A server's driver drops the rest of a pending result when its connection runs another
// statement: the rows must come all the same.
TEST_P(PagedFetchTest, OtherStatementsOnTheServersConnectionLoseNoRows) {
    ds.Open();
    Db().ExecSQL(QStringLiteral("INSERT INTO U (K) VALUES (1)"));
    SQuery count(QStringLiteral("QryCount"));
    count.SetConnection(&Db());
    count.SetSQLText(QStringLiteral("SELECT COUNT(*) AS N FROM T"));
    count.Open();
    EXPECT_EQ(count.FieldByName(QStringLiteral("N")).AsInteger(), kRows);
    count.Close();

    EXPECT_EQ(ds.RecordCount(), kRows);
    EXPECT_EQ(K(kRows - 1), kRows);
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(PagedFetchTest);

// A provider that cannot keep its result open hands it out whole.
TEST(PagedFetch, AProviderWithoutACursorHandsItsRowsOutWhole) {
    testing::EnsureCoreApplication();
    testing::FreshDatabase fresh(testing::DbKind::SQLite);
    auto server = std::make_shared<InProcessAppServer>(fresh.Db());
    server->RegisterProvider(QStringLiteral("DtsPTodo"), [](const QString&, const TParams&) {
        DataPacket packet;
        packet.Fields.Add(QStringLiteral("K"), TFieldType::ftInteger);
        packet.Rows = MakeRowSet(packet.Fields);
        for (int k = 1; k <= 30; ++k) {
            packet.Rows[0].AppendInt(k);
            packet.Rows.CommitRow();
        }
        return packet;
    });
    SDCOMConnection connection;
    connection.SetAppServer(server);
    SClientDataSet ds(QStringLiteral("Cds"));
    ds.SetRemoteServer(&connection);
    ds.SetProviderName(QStringLiteral("DtsPTodo"));
    ds.SetPacketRecords(10);
    ds.Open();
    EXPECT_TRUE(ds.AllFetched());
    EXPECT_EQ(ds.FetchedCount(), 30);
}

}  // namespace
}  // namespace zelvar::data
