// The grid over a dataset that opens on the first rows of a large result: the keys and the
// scroll bar that go to the end get there, and the rest comes in the background.
#include "data/SClientDataSet.h"
#include "data/SDCOMConnection.h"
#include "framework/TDBGrid.h"
#include "framework/TDataSource.h"
#include "server/ServerServices.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QScrollBar>
#include <QTest>

#include <functional>

namespace zelvar::framework {
namespace {

// At 500 rows a packet, the 30000 rows take 60 packets, so a test can tell the first packet from
// the whole result.
constexpr int kRows = 30000;
constexpr int kPacket = 500;

class GridFetchTest : public ::testing::Test {
protected:
    // Leaves the dataset closed, so that each test sets the fetch pause before Open and no
    // background fetch can slip in ahead of it.
    void SetUp() override {
        m_fresh.Db().ExecSQL(QStringLiteral("CREATE TABLE T (K INTEGER NOT NULL, NOMBRE VARCHAR(20))"));
        // The recursion starts at 1 and adds 1 while k is below 30000, giving K from 1 to 30000
        // and NOMBRE from N1 to N30000.
        m_fresh.Db().ExecSQL(
            QStringLiteral("INSERT INTO T WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n "
                           "WHERE k < %1) SELECT k, 'N' || k FROM n")
                .arg(kRows));
        server::ConnectInProcess(m_server, m_fresh.Db());
        ds.SetRemoteServer(&m_server);
        ds.SetProviderName(QStringLiteral("DtsPTemporal"));
        // The order makes row index i hold K = i + 1, which the check of the last row relies on.
        ds.SetCommandText(QStringLiteral("SELECT K, NOMBRE FROM T ORDER BY K"));
        ds.SetPacketRecords(kPacket);
        grid.resize(400, 300);
        grid.SetDataSource(&source);
        source.SetDataSet(&ds);
        grid.show();
        grid.setFocus();
    }
    void TearDown() override { ds.Close(); }

    // 1-based, as the rows' K.
    int CurrentRecord() const { return grid.currentIndex().row() + 1; }

    // Members are destroyed in reverse order: the grid goes before its source and dataset, and the
    // database goes last.
    testing::FreshDatabase m_fresh{testing::DbKind::SQLite};
    data::SDCOMConnection m_server;
    data::SClientDataSet ds{QStringLiteral("Cds")};
    TDataSource source;
    TDBGrid grid;
};

struct EndCase {
    const char* name;
    std::function<void(TDBGrid&)> act;
    int rowsAtLeast;     // rows of the model afterwards
    int currentAtLeast;  // the current record afterwards; 0 when it does not matter
};

class GridReachesTheEnd : public GridFetchTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(GridReachesTheEnd, FetchingWhatItNeeds) {
    grid.SetFetchPaused(true);  // only the key or the scroll bar fetches
    ds.Open();
    // The key counts of the cases are reckoned from record 1.
    grid.setCurrentIndex(grid.Model().index(0, 0));
    ASSERT_EQ(grid.Model().rowCount(), kPacket);
    GetParam().act(grid);
    EXPECT_GE(grid.Model().rowCount(), GetParam().rowsAtLeast);
    if (GetParam().currentAtLeast > 0) {
        EXPECT_GE(CurrentRecord(), GetParam().currentAtLeast);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Grid, GridReachesTheEnd,
    ::testing::Values(
        EndCase{"CtrlEnd", [](TDBGrid& g) { QTest::keyClick(&g, Qt::Key_End, Qt::ControlModifier); }, kRows, kRows},
        EndCase{"PageDownPastTheFirstPacket",
                [](TDBGrid& g) {
                    // Going from record 1 to 501 in 80 presses takes an average of 6.25 rows a
                    // press, so the grid's page must be at least that tall.
                    for (int i = 0; i < 80; ++i) QTest::keyClick(&g, Qt::Key_PageDown);
                },
                kPacket + 1, kPacket + 1},
        EndCase{"DownPastTheFirstPacket",
                [](TDBGrid& g) {
                    // 505 presses from record 1 end on record 506, which is in the second packet.
                    for (int i = 0; i < kPacket + 5; ++i) QTest::keyClick(&g, Qt::Key_Down);
                },
                kPacket + 5, kPacket + 6},
        EndCase{"ScrollBarToItsEnd",
                [](TDBGrid& g) { g.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum); }, kRows, 0}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(GridFetchTest, TheRestComesInTheBackgroundWithABusyCursor) {
    grid.SetFetchPaused(true);
    ds.Open();
    // Gives a background fetch the chance to run; the count staying at 500 shows that the pause
    // holds.
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.Model().rowCount(), kPacket) << "paused";

    grid.SetFetchPaused(false);
    // Checked before events are processed again, so resuming must itself start the fetch and set
    // the cursor.
    EXPECT_TRUE(grid.Fetching());
    EXPECT_EQ(grid.viewport()->cursor().shape(), Qt::BusyCursor);
    // A fetch that stalls ends the loop after 20 seconds and fails the checks below instead of
    // hanging the run.
    const QDeadlineTimer deadline(20000);
    while (grid.Fetching() && !deadline.hasExpired()) QCoreApplication::processEvents();
    EXPECT_EQ(grid.Model().rowCount(), kRows);
    EXPECT_TRUE(ds.AllFetched());
    EXPECT_EQ(grid.viewport()->cursor().shape(), Qt::ArrowCursor);
    // Index 29999 in column 1 is NOMBRE of the last record, N30000.
    EXPECT_EQ(grid.Model().data(grid.Model().index(kRows - 1, 1), Qt::DisplayRole).toString(),
              QStringLiteral("N%1").arg(kRows));
}

}  // namespace
}  // namespace zelvar::framework
