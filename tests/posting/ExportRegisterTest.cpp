// The export register on every database: numbering, completion from the file on disk, and
// which earlier export stands in the way of a new one.
#include "posting/ExportClaim.h"
#include "posting/ExportRegister.h"
#include "posting/Reversal.h"

#include "db/Schema.h"
#include "tests/support/TestDatabases.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

namespace zelvar::interface {
namespace {

class ExportRegisterTest : public testing::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped()) return;
        db::CreateSchema(Db().SqlDatabase(), Db().Kind());
    }

    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    ExportRecord Record(const QString& file, int company = 1) {
        ExportRecord r;
        r.company = company;
        r.processDate = util::EncodeDate(2024, 4, 30);
        r.file = file;
        r.codePage = QStringLiteral("windows-1252");
        r.user = QStringLiteral("ana");
        r.machine = QStringLiteral("pc-nomina");
        r.started = util::EncodeDateTime(2024, 5, 2, 12, 0, 0, 0);
        return r;
    }

    QTemporaryDir m_dir;
};

TEST_P(ExportRegisterTest, DatabaseWithoutTheTableGetsItAndRowsRoundTrip) {
    Db().ExecSQL(QStringLiteral("DROP TABLE NM_RGINC"));
    // Reading alone creates nothing: the register does not exist yet, and says what makes it.
    try {
        ExportRegister reader(Db(), false);
        ADD_FAILURE() << "a missing register was read";
    } catch (const ERegisterMissing& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("znmincos admin create-tables"))) << e.Message().toStdString();
    }
    ExportRegister exports(Db());
    const QString path = WriteFile(QStringLiteral("a.txt"), "l1\r\nl2\r\n");

    EXPECT_EQ(exports.Begin(Record(path)), 1);
    EXPECT_EQ(exports.Begin(Record(path)), 2);
    EXPECT_EQ(exports.Begin(Record(path, 2)), 1);  // numbered per company
    exports.Complete(1, 1, ExportState::Written, path, QStringLiteral("1234.50"), QStringLiteral("1234.50"));
    exports.Fail(1, 2);

    const std::vector<ExportRecord> rows = exports.History(1);
    ASSERT_EQ(rows.size(), 2u);
    const ExportRecord& r = rows[0];
    EXPECT_EQ(r.number, 1);
    EXPECT_EQ(r.state, ExportState::Written);
    EXPECT_EQ(r.sha256.toStdString(), DigestOfFile(path).sha256.toStdString());
    EXPECT_EQ(r.lines, 2);
    EXPECT_EQ(r.debits.toStdString(), "1234.50");
    EXPECT_EQ(r.user.toStdString(), "ana");
    EXPECT_EQ(r.machine.toStdString(), "pc-nomina");
    EXPECT_EQ(r.processDate, util::EncodeDate(2024, 4, 30));
    EXPECT_EQ(r.started, Record(path).started);
    EXPECT_TRUE(r.ended.has_value());
    EXPECT_EQ(rows[1].state, ExportState::Failed);
    EXPECT_EQ(exports.WithHash(r.sha256).size(), 1u);
    EXPECT_EQ(exports.WithFile(path).size(), 3u);  // both companies
    EXPECT_TRUE(exports.History(1, util::EncodeDate(2024, 5, 31)).empty());
}

TEST_P(ExportRegisterTest, OnlyAWrittenExportThatWasNotReversedBlocks) {
    ExportRegister exports(Db());
    const QString path = WriteFile(QStringLiteral("a.txt"), "2024041|2505|0012|90|NOMINA|2|153||||0|0|N|07|Q\r\n");
    const util::TDateTime date = util::EncodeDate(2024, 4, 30);

    exports.Begin(Record(path));  // incomplete: the run died
    const int stopped = exports.Begin(Record(path));
    exports.Complete(1, stopped, ExportState::Stopped, path, QStringLiteral("1"), QStringLiteral("0"));
    const int failed = exports.Begin(Record(path));
    exports.Fail(1, failed);
    EXPECT_FALSE(exports.Blocking(1, date));

    const int written = exports.Begin(Record(path));
    exports.Complete(1, written, ExportState::Written, path, QStringLiteral("1"), QStringLiteral("1"));
    ASSERT_TRUE(exports.Blocking(1, date));
    EXPECT_EQ(exports.Blocking(1, date)->number, written);
    EXPECT_FALSE(exports.Blocking(2, date));
    EXPECT_FALSE(exports.Blocking(1, util::EncodeDate(2024, 5, 31)));

    const ReversalResult reversal = WriteReversal(exports, path, false);
    EXPECT_EQ(reversal.original.number, written);
    EXPECT_FALSE(exports.Blocking(1, date));
    ASSERT_EQ(exports.ReversalsOf(1, written).size(), 1u);
    EXPECT_THROW(WriteReversal(exports, path, false), EAlreadyReversed);
}

TEST_P(ExportRegisterTest, ReversalOfAFileTheRegisterDoesNotVouchForIsRefused) {
    ExportRegister exports(Db());
    const QString path = WriteFile(QStringLiteral("a.txt"), "2024041|2505|0012|90|NOMINA|2|153||||0|0|N|07|Q\r\n");
    EXPECT_THROW(WriteReversal(exports, path, false), util::Exception);
    const int incomplete = exports.Begin(Record(path));
    EXPECT_THROW(WriteReversal(exports, path, false), util::Exception);
    exports.Complete(1, incomplete, ExportState::Written, path, QStringLiteral("0"), QStringLiteral("153"));
    WriteFile(QStringLiteral("a.txt"), "2024041|2505|0012|90|NOMINA|2|154||||0|0|N|07|Q\r\n");
    try {
        WriteReversal(exports, path, true);
        ADD_FAILURE() << "a changed file was reversed";
    } catch (const util::Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("cambió"))) << e.what();
    }
    EXPECT_FALSE(QFile::exists(ReversalPath(path)));
}

// The same bytes written twice, to two files: each is the reversal of its own run.
TEST_P(ExportRegisterTest, ReversalOfAnEntryIsOfThatRunAndNeedsItsFileInPlace) {
    ExportRegister exports(Db());
    const QByteArray bytes = "2024041|2505|0012|90|NOMINA|2|153||||0|0|N|07|Q\r\n";
    const QString first = WriteFile(QStringLiteral("a.txt"), bytes);
    const QString copy = WriteFile(QStringLiteral("b.txt"), bytes);
    for (const QString& path : {first, copy})
        exports.Complete(1, exports.Begin(Record(path)), ExportState::Written, path, QStringLiteral("0"),
                         QStringLiteral("153"));
    exports.Begin(Record(first));  // incomplete
    exports.Fail(1, exports.Begin(Record(first)));
    const std::vector<ExportRecord> entries = exports.History(1);
    ASSERT_EQ(entries.size(), 4u);

    for (const size_t unwritten : {size_t(2), size_t(3)}) {
        try {
            ReverseEntry(exports, entries[unwritten], false);
            ADD_FAILURE() << "an entry without a written file was reversed";
        } catch (const util::Exception& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("no dejó un archivo escrito"))) << e.what();
        }
    }
    EXPECT_EQ(WriteReversal(exports, first, false).original.number, 1);
    const ReversalResult second = ReverseEntry(exports, entries[1], false);
    EXPECT_EQ(second.original.number, 2);
    EXPECT_EQ(second.path, ReversalPath(copy));
    EXPECT_EQ(exports.ReversalsOf(1, 1).size(), 1u);
    EXPECT_EQ(exports.ReversalsOf(1, 2).size(), 1u);

    ASSERT_TRUE(QFile::remove(copy));
    try {
        ReverseEntry(exports, entries[1], true);
        ADD_FAILURE() << "an entry whose file is gone was reversed";
    } catch (const util::Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("ya no está"))) << e.what();
    }
}

// The claim of a company and date holds off a second one, on another connection or thread,
// until it is let go; another date is not held off.
TEST_P(ExportRegisterTest, ClaimOfADateWaitsForTheOneHeld) {
    const util::TDateTime date = util::EncodeDate(2024, 4, 30);
    const std::unique_ptr<data::SDatabase> other = Fresh().Connect(QStringLiteral("Otra"));
    auto first = std::make_unique<ExportClaim>(Db(), 1, date);
    { ExportClaim otherDate(*other, 1, util::EncodeDate(2024, 5, 31)); }
    { ExportClaim otherCompany(*other, 2, date); }

    std::atomic<bool> taken{false};
    std::thread second([&] {
        ExportClaim claim(*other, 1, date);
        taken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(taken.load());
    first.reset();
    second.join();
    EXPECT_TRUE(taken.load());
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(ExportRegisterTest);

}  // namespace
}  // namespace zelvar::interface
