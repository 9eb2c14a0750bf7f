// The split of the detail among connections uses only what every table of the kind has,
// and a detail that cannot be split (a view) is read by one connection with the same keys.
#include "interface/DetailQuery.h"
#include "interface/InterfaceLine.h"
#include "interface/ParallelSummary.h"
#include "tests/interface/InterfaceTestData.h"
#include "tests/support/TestDatabases.h"
#include "util/TDateTime.h"

#include <gtest/gtest.h>

namespace zelvar::interface {
namespace {

class DetailSplitTest : public testing::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testdata::CreateBase(Db());
        // A few rows per block, so that PostgreSQL's blocks split as SQLite's row ids do.
        if (IsPostgres()) Db().ExecSQL(QStringLiteral("ALTER TABLE NM_DNCMO SET (fillfactor = 10)"));
        for (int i = 0; i < 120; ++i) {
            testdata::Detail d;
            d.employee = 1001 + i % 3;
            d.account = QStringLiteral("25%1").arg(i % 7);
            d.nature = i % 2 ? QStringLiteral("D") : QStringLiteral("C");
            d.amount = QString::number(((i * 7919) % 20000 - 10000) / 100.0, 'f', 2);
            d.thirdParty = QString::number(90 + i % 5);
            if (i % 9 == 0) d.date = QStringLiteral("2024-03-31");
            testdata::Insert(Db(), d);
        }
    }

    // Every key of the date with its exact sum, in file order, and the connections used.
    std::pair<QStringList, int> Read(int jobs) {
        QStringList lines = DetailStatementLines();
        while (!lines.isEmpty() && !lines.first().trimmed().startsWith(QLatin1String("WHERE"))) lines.removeFirst();
        data::TParams params;
        params.CreateParam(data::TFieldType::ftDate, QLatin1String(kParamFecProc))
            .SetAsDate(util::EncodeDate(2024, 4, 30));
        params.CreateParam(data::TFieldType::ftSmallint, QLatin1String(kParamCodEmpr)).SetAsSmallInt(1);
        ParallelSummary summary;
        summary.Read(Fresh().Params(), lines.join(QString()), params, jobs);
        QStringList keys;
        SummedRow row;
        while (summary.Next(row))
            keys << InterfaceLineText(QStringLiteral("202404"), row) + u' ' + summary.Amount().Text();
        return {keys, summary.Jobs()};
    }
};

TEST_P(DetailSplitTest, ATableIsSplitOnItsRowIdsOrBlocksWithTheSameKeys) {
    if (!ParallelSummary::Supports(Fresh().Params())) GTEST_SKIP() << "no direct reader";
    const auto [one, oneJobs] = Read(1);
    ASSERT_GT(one.size(), 10);
    EXPECT_EQ(oneJobs, 1);
    for (int jobs : {2, 8}) {
        SCOPED_TRACE(jobs);
        const auto [keys, used] = Read(jobs);
        EXPECT_EQ(keys, one);
        EXPECT_EQ(used, jobs);
    }
}

TEST_P(DetailSplitTest, AViewIsReadByOneConnection) {
    if (!ParallelSummary::Supports(Fresh().Params())) GTEST_SKIP() << "no direct reader";
    const QStringList expected = Read(1).first;
    Db().ExecSQL(QStringLiteral("CREATE TABLE NM_DNCMO_DATOS AS SELECT * FROM NM_DNCMO"));
    Db().ExecSQL(QStringLiteral("DROP TABLE NM_DNCMO"));
    Db().ExecSQL(QStringLiteral("CREATE VIEW NM_DNCMO AS SELECT * FROM NM_DNCMO_DATOS"));
    const auto [keys, used] = Read(8);
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(used, 1);
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(DetailSplitTest);
ZELVAR_INSTANTIATE_SUITE_SCHEMA_TESTS(DetailSplitTest);

}  // namespace
}  // namespace zelvar::interface
