/*
 * Checks GenerarRMT, which draws the next number for a company, table and column. The result is
 * one more than the greater of the number stored in GN_CORMT and the column's highest value for
 * that company, and it is stored back. The fixture's helpers set up both sides, so that a test can
 * make either one lead. Further tests cover refused names, failed draws and many callers at once,
 * and the last one fixes the SQL that locks the stored row on different servers.
 */
#include "library/bookkeeping/SequenceNumbers.h"

#include "tests/log/LibraryDatabaseTest.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace zelvar::testing {
namespace {

// GenerarRMT takes its arguments as one variant array, in the order company, table, column. The
// default column is the one AddFlags fills.
util::Variant Request(int company, const QString& table, const QString& column = QStringLiteral("RMT_FLAG")) {
    return util::Variant(
        std::vector<util::Variant>{util::Variant(company), util::Variant(table), util::Variant(column)});
}

class SequenceNumbersTest : public LibraryDatabaseTest {
protected:
    // Inserts flags 1 to upTo, so the column's maximum equals upTo. With 0 nothing is inserted and
    // the company has no maximum at all.
    void AddFlags(int company, int upTo) {
        for (int flag = 1; flag <= upTo; ++flag)
            Db().ExecSQL(
                QStringLiteral("INSERT INTO GN_DLOGF (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, "
                               "COD_PROG, RMT_FLAG) VALUES ('ANA', '2024-04-30 10:00:00', 'A', %1, 1, 'ANA', 'ZN', %2)")
                    .arg(company)
                    .arg(flag));
    }
    // The stored number is text placed straight into the statement, which lets a case pass NULL as
    // well as digits.
    void Store(int company, const QString& stored) {
        Db().ExecSQL(QStringLiteral("INSERT INTO GN_CORMT VALUES (%1, 'GN_DLOGF', %2)").arg(company).arg(stored));
    }
    util::Variant Stored(int company) {
        return Scalar(Db(), QStringLiteral("SELECT RMT_MAXI FROM GN_CORMT WHERE COD_EMPR = %1").arg(company));
    }
};

TEST_P(SequenceNumbersTest, NeverBelowWhatEitherSideHolds) {
    struct Case {
        const char* name;
        const char* stored;  // nullptr: no GN_CORMT row
        int tableMaximum;
        int expected;
    };
    // With 10 stored and a table maximum of 25 the draw gives 26; with 10 stored and 7 in the
    // table it gives 11. A stored NULL counts for nothing, so a maximum of 4 gives 5.
    const Case cases[] = {
        {"FirstCallOnEmptyTable", nullptr, 0, 1},
        {"FirstCallAfterRowsAddedByOthers", nullptr, 57, 58},
        {"StoredAboveTable", "10", 7, 11},
        {"TableAboveStored", "10", 25, 26},
        {"Equal", "10", 10, 11},
        {"RowWithoutNumberIsUpdated", "NULL", 4, 5},
    };
    // The cases share one database, so each gets a company of its own to keep its rows out of the
    // others' maximum.
    int company = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddFlags(company, c.tableMaximum);
        if (c.stored) Store(company, QString::fromLatin1(c.stored));
        EXPECT_EQ(lib->GenerarRMT(Request(company, QStringLiteral("GN_DLOGF"))), c.expected);
        EXPECT_EQ(Stored(company).AsInteger(), c.expected);
        // One row must remain whether the draw inserted it or updated it; for the NULL case a
        // second insert would show up here.
        EXPECT_EQ(Count(QStringLiteral("GN_CORMT"), QStringLiteral("COD_EMPR = %1").arg(company)), 1);
        ++company;
    }
}

TEST_P(SequenceNumbersTest, TableNameIsMatchedAndStoredInUpperCase) {
    EXPECT_EQ(lib->GenerarRMT(Request(1, QStringLiteral("gn_dlogf"), QStringLiteral("rmt_flag"))), 1);
    EXPECT_EQ(Scalar(Db(), QStringLiteral("SELECT NOM_TABL FROM GN_CORMT")).AsString(), QStringLiteral("GN_DLOGF"));
    // GN_DLOGF itself is empty, so 2 can only come from the stored 1, found again under a third
    // spelling of the name.
    EXPECT_EQ(lib->GenerarRMT(Request(1, QStringLiteral("Gn_DlogF"))), 2);
    EXPECT_EQ(Count(QStringLiteral("GN_CORMT")), 1);
}

TEST_P(SequenceNumbersTest, MaximumCountsOnlyTheRequestsCompany) {
    AddFlags(2, 40);
    AddFlags(1, 3);
    EXPECT_EQ(lib->GenerarRMT(Request(1, QStringLiteral("GN_DLOGF"))), 4);
    EXPECT_EQ(lib->GenerarRMT(Request(2, QStringLiteral("GN_DLOGF"))), 41);
}

TEST_P(SequenceNumbersTest, NamesThatAreNoPlainIdentifiersAreRefusedBeforeAnyStatement) {
    // Table and column names can't be bound as SQL parameters, so they have to be checked before
    // they become part of a statement. The requests try added SQL in either name, a quoted name
    // and an empty one.
    const util::Variant requests[] = {
        Request(1, QStringLiteral("GN_DLOGF WHERE 1=0; DELETE FROM GN_CORMT --")),
        Request(1, QStringLiteral("GN_DLOGF"), QStringLiteral("RMT_FLAG) FROM GN_CORMT --")),
        Request(1, QStringLiteral("\"GN_DLOGF\"")),
        Request(1, QStringLiteral("")),
    };
    Store(1, QStringLiteral("5"));
    for (const util::Variant& request : requests) EXPECT_THROW(lib->GenerarRMT(request), util::EDatabaseError);
    EXPECT_EQ(Stored(1).AsInteger(), 5);
}

TEST_P(SequenceNumbersTest, MissingTableRaisesAndLeavesTheStoredNumber) {
    Store(1, QStringLiteral("5"));
    // The stored row exists although the table doesn't, so the draw fails on reading the maximum
    // and the 5 must stay.
    Db().ExecSQL(QStringLiteral("INSERT INTO GN_CORMT VALUES (1, 'NO_TABLA', 5)"));
    EXPECT_THROW(lib->GenerarRMT(Request(1, QStringLiteral("NO_TABLA"), QStringLiteral("RMT_X"))),
                 util::EDatabaseError);
    EXPECT_EQ(Scalar(Db(), QStringLiteral("SELECT RMT_MAXI FROM GN_CORMT WHERE NOM_TABL = 'NO_TABLA'")).AsInteger(), 5);
    // The connection is usable afterwards: nothing was left half open.
    EXPECT_EQ(lib->GenerarRMT(Request(1, QStringLiteral("GN_DLOGF"))), 6);
}

TEST_P(SequenceNumbersTest, LibraryConnectionThatIsNotOpenYetConnectsOnDemand) {
    // The session gives DBGnLibre its parameters; the first statement on it connects.
    TDtmGnLibre library;
    // Only the parameters are handed over; the connection stays closed until GenerarRMT runs its
    // first statement.
    library.DBGnLibre.SetParams(Fresh().Params());
    ASSERT_FALSE(library.DBGnLibre.Connected());
    EXPECT_EQ(library.GenerarRMT(Request(1, QStringLiteral("GN_DLOGF"))), 1);
    EXPECT_EQ(Stored(1).AsInteger(), 1);
}

TEST_P(SequenceNumbersTest, ConcurrentCallersNeverShareANumber) {
    constexpr int kThreads = 8;
    constexpr int kDraws = 25;
    std::mutex mutex;
    // A multiset keeps repeated numbers, so a shared one shows up later as a difference in size
    // from the plain set.
    std::multiset<int> numbers;
    std::vector<std::string> failures;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                // Each caller with a connection of its own, as separate workstations.
                std::unique_ptr<data::SDatabase> db = Fresh().Connect(QStringLiteral("Rmt%1").arg(t));
                // Callers wait here until all have connected, so that their draws really overlap.
                ++ready;
                while (ready.load() < kThreads) std::this_thread::yield();
                for (int i = 0; i < kDraws; ++i) {
                    const int number = bookkeeping::GenerarRMT(*db, Request(1, QStringLiteral("GN_DLOGF")));
                    // The lock is taken after the draw and guards just the shared set; held any
                    // earlier, it would make the callers take turns and hide a clash.
                    std::lock_guard lock(mutex);
                    numbers.insert(number);
                }
            } catch (const std::exception& e) {
                // A caller that fails to connect must still be counted, or the others would wait
                // forever. If it fails while drawing, ready has already reached kThreads and the
                // extra count changes nothing.
                ++ready;
                std::lock_guard lock(mutex);
                failures.push_back(e.what());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(failures, std::vector<std::string>());
    ASSERT_EQ(numbers.size(), static_cast<size_t>(kThreads * kDraws));
    EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()).size(), numbers.size());
    // 8 threads with 25 draws make 200 distinct numbers; a lowest of 1 and a highest of 200 then
    // prove that there are no gaps.
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), kThreads * kDraws);
    EXPECT_EQ(Stored(1).AsInteger(), kThreads * kDraws);
    EXPECT_EQ(Count(QStringLiteral("GN_CORMT")), 1);
}

TEST(LockingReadTest, EachServerKindLocksTheRowItReads) {
    const QString plain = QStringLiteral(
        " SELECT RMT_MAXI  FROM GN_CORMT  WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER (NOM_TABL) = UPPER "
        "(:P_NOM_TABL)) ");
    // SQLite has no FOR UPDATE clause, so its statement stays plain. SQL Server asks for the lock
    // through a table hint, while the other two append the clause.
    EXPECT_EQ(bookkeeping::LockingReadSequenceSql(data::DriverKind::SQLite), plain);
    EXPECT_EQ(bookkeeping::LockingReadSequenceSql(data::DriverKind::PostgreSQL), plain + QStringLiteral("FOR UPDATE "));
    EXPECT_EQ(bookkeeping::LockingReadSequenceSql(data::DriverKind::Oracle), plain + QStringLiteral("FOR UPDATE "));
    EXPECT_TRUE(bookkeeping::LockingReadSequenceSql(data::DriverKind::SqlServer)
                    .contains(QStringLiteral("WITH (UPDLOCK, HOLDLOCK)")));
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(SequenceNumbersTest);
ZELVAR_INSTANTIATE_SUITE_SCHEMA_TESTS(SequenceNumbersTest);

}  // namespace
}  // namespace zelvar::testing
