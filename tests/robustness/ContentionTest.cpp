// Many processes on one embedded database: sequence numbers are never handed out twice and
// no call fails because another process holds the write lock for a while.
#include "db/Schema.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QSqlQuery>

#include <memory>
#include <set>
#include <vector>

namespace zelvar::testing {
namespace {

// Each worker process draws 150 numbers from the same database file and prints one per line; the
// test gathers them and looks for repeats, gaps and error output.
TEST(EmbeddedContention, SixteenProcessesDrawDistinctNumbersWithoutFailures) {
    FreshDatabase lite(DbKind::SQLite);
    db::CreateSchema(lite.Db().SqlDatabase(), lite.Db().Kind());
    QSqlQuery mode(lite.Db().SqlDatabase());
    ASSERT_TRUE(mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next());
    // In WAL mode readers and the writer do not block each other, but there is still one writer at
    // a time, so the workers do compete for the write lock.
    EXPECT_EQ(mode.value(0).toString().toStdString(), "wal");

    constexpr int kProcesses = 16;
    constexpr int kEach = 150;
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int i = 0; i < kProcesses; ++i) {
        auto p = std::make_unique<QProcess>();
        // All workers are started before the first is waited for; waiting inside this loop would
        // run them one after another, without contention.
        p->start(QStringLiteral(SEQUENCE_WORKER_PATH),
                 {lite.Params().Database, QStringLiteral("1"), QString::number(kEach)});
        workers.push_back(std::move(p));
    }
    // A multiset keeps repeated numbers, so a duplicate shows up below as a smaller set.
    std::multiset<int> numbers;
    QString failures;
    for (auto& p : workers) {
        ASSERT_TRUE(p->waitForFinished(300000));
        for (const QByteArray& line : p->readAllStandardOutput().split('\n'))
            if (!line.isEmpty()) numbers.insert(line.toInt());
        failures += QString::fromLocal8Bit(p->readAllStandardError());
        EXPECT_EQ(p->exitCode(), 0);
    }
    EXPECT_EQ(failures.toStdString(), "");
    EXPECT_EQ(numbers.size(), size_t(kProcesses * kEach));
    EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()).size(), numbers.size()) << "a number was handed out twice";
    // 16 x 150 = 2400 distinct numbers counted from 1 with 2400 as the largest leave no gap.
    EXPECT_EQ(*numbers.rbegin(), kProcesses * kEach);
}

}  // namespace
}  // namespace zelvar::testing
