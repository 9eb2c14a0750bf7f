// A server that stops answering, or a stop request, ends a wait on the server with an error
// instead of a hang; on the datasets' connections and on the native readers.
#include "data/NativeReader.h"
#include "data/SDatabase.h"
#include "data/SQuery.h"
#include "data/ServerWatch.h"
#include "tests/data/DataTestHelpers.h"
#include "tests/support/TestDatabases.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace zelvar::testing {
namespace {

using util::EDatabaseError;
using Clock = std::chrono::steady_clock;

// Timeout settings are first checked as plain data, with no server involved; the other cases
// provoke a wait that would outlast the test and measure how it ends. Against PostgreSQL the
// backend process is paused with a signal or sleeps in a statement, and the embedded engine is
// kept busy counting a recursion. Those cases note a start time, capture the error text through
// MessageOf, then check how the text begins and how long the wait took. The stop flag and the
// paused process outlive a statement, so both are undone when a test ends.
TEST(ServerWatchSettings, TimeoutsComeFromTheUrlAndTheAliasWithDefaults) {
    const data::ConnectionParams p =
        data::ParseConnectionUrl(QStringLiteral("postgresql://u@h/d?connect_timeout=3&timeout=45"));
    EXPECT_EQ(p.ConnectTimeout, 3);
    EXPECT_EQ(p.ReadTimeout, 45);
    EXPECT_EQ(data::ReadTimeoutOf(p), 45);
    EXPECT_EQ(data::ReadTimeoutOf(data::ConnectionParams{}), data::kDefaultReadTimeout);
    std::string all;
    for (const auto& [key, value] : data::ServerConnectSettings(p)) all += key + "=" + value + ";";
    // The read timeout of 45 s shows up as statement_timeout=45000 because PostgreSQL reads a bare
    // number there as milliseconds, while connect_timeout stays in seconds. The pairs are joined
    // in the order returned, so a reordered setting fails too.
    EXPECT_EQ(all,
              "connect_timeout=3;keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3;"
              "tcp_user_timeout=60000;options=-c statement_timeout=45000;");
    // A zero is refused like a text that is no number, so it cannot be used in the URL to mean
    // waiting without limit.
    for (const char* bad : {"postgresql://u@h/d?timeout=0", "postgresql://u@h/d?connect_timeout=x"})
        EXPECT_THROW(data::ParseConnectionUrl(QString::fromLatin1(bad)), EDatabaseError) << bad;
}

class FrozenServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but TearDown still runs, with m_frozen
        // at 0.
        if (!PostgresConfigured()) GTEST_SKIP() << "PostgreSQL not configured";
        m_fresh = std::make_unique<FreshDatabase>(DbKind::PostgreSQL);
        m_params = m_fresh->Params();
        m_params.ReadTimeout = 2;
    }
    void TearDown() override {
        // A stopped process handles no ordinary signal until it is continued, so it is resumed
        // before m_fresh is destroyed. The guard matters: kill with process 0 would signal the
        // whole process group of the test.
        if (m_frozen > 0) ::kill(m_frozen, SIGCONT);
        data::SetStopRequest(nullptr);
    }
    pid_t Freeze(int pid) {
        m_frozen = pid_t(pid);
        // Fails when the server runs under another user or the process is not on this machine; the
        // 0 then makes the caller skip and leaves TearDown nothing to resume.
        if (::kill(m_frozen, SIGSTOP) != 0) m_frozen = 0;
        return m_frozen;
    }

    std::unique_ptr<FreshDatabase> m_fresh;
    data::ConnectionParams m_params;
    pid_t m_frozen = 0;
};

TEST_F(FrozenServerTest, FrozenBackendFailsWithinTheReadTimeout) {
    data::SDatabase db(QStringLiteral("DBFrozen"));
    db.SetParams(m_params);
    db.Open();
    data::SQuery pid;
    pid.SetConnection(&db);
    pid.SetSQLText(QStringLiteral("SELECT pg_backend_pid() AS PID"));
    pid.Open();
    if (!Freeze(pid.Fields()[0].AsInteger())) GTEST_SKIP() << "the server process cannot be stopped from here";
    pid.Close();

    const Clock::time_point start = Clock::now();
    data::SQuery q;
    // The same connection is used again, so the statement goes to the very process that was
    // paused.
    q.SetConnection(&db);
    q.SetSQLText(QStringLiteral("SELECT 1 AS X"));
    const QString message = MessageOf<EDatabaseError>([&] { q.Open(); });
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    EXPECT_TRUE(message.startsWith(QStringLiteral("El servidor de base de datos no respondió en 2 s"))) << Str(message);
}

TEST_F(FrozenServerTest, FrozenBackendFailsTheNativeReaderToo) {
    data::NativeReader reader(m_params);
    reader.Execute(QStringLiteral("SELECT pg_backend_pid()"), data::TParams());
    ASSERT_TRUE(reader.Next());
    const int backend = int(reader.Int(0));
    while (reader.Next()) {
    }
    if (!Freeze(backend)) GTEST_SKIP() << "the server process cannot be stopped from here";

    const Clock::time_point start = Clock::now();
    const QString message = MessageOf<EDatabaseError>([&] {
        reader.Execute(QStringLiteral("SELECT 1"), data::TParams());
        while (reader.Next()) {
        }
    });
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    EXPECT_TRUE(message.startsWith(QStringLiteral("El servidor de base de datos no respondió en 2 s"))) << Str(message);
}

TEST_F(FrozenServerTest, StopRequestEndsALongStatement) {
    std::atomic<bool> stop{false};
    data::SetStopRequest(&stop);
    // Raised above the 30 s sleep, so that only the stop request can end the statement within the
    // 10 s allowed below.
    m_params.ReadTimeout = 60;
    data::SDatabase db(QStringLiteral("DBSlow"));
    db.SetParams(m_params);
    db.Open();
    std::thread ctrlC([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    const Clock::time_point start = Clock::now();
    data::SQuery q;
    q.SetConnection(&db);
    q.SetSQLText(QStringLiteral("SELECT pg_sleep(30) AS X"));
    const QString message = MessageOf<EDatabaseError>([&] { q.Open(); });
    // Joined before the flag it writes goes out of scope; destroying a thread still joinable would
    // end the process.
    ctrlC.join();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(message.startsWith(QStringLiteral("Consulta detenida por el usuario"))) << Str(message);
}

// The embedded database's long statement ends on a stop request too, on a reader of its own.
TEST(EmbeddedStopTest, StopRequestEndsALongStatementOfAReader) {
    FreshDatabase fresh(DbKind::SQLite);
    std::atomic<bool> stop{false};
    data::SetStopRequest(&stop);
    std::thread ctrlC([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    const Clock::time_point start = Clock::now();
    data::NativeReader reader(fresh.Params());
    // Minutes of work for the engine, without a row before the end.
    reader.Execute(
        QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 4000000000) "
                       "SELECT COUNT(*) FROM N"),
        data::TParams());
    // Execute stays outside the capture: it has to return normally, and the stop has to surface
    // while waiting for the first row.
    const QString message = MessageOf<EDatabaseError>([&] { reader.Next(); });
    ctrlC.join();
    // There is no fixture here to withdraw the pointer to the local flag.
    data::SetStopRequest(nullptr);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(message.startsWith(QStringLiteral("Consulta detenida por el usuario"))) << Str(message);
}

}  // namespace
}  // namespace zelvar::testing
