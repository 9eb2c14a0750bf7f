/*
 * Makes and removes the throwaway databases behind the parameterised tests. The fixture's SetUp
 * decides from the environment whether a kind is run, skipped or failed, and then builds a
 * FreshDatabase, which creates a temporary folder, a PostgreSQL schema or a SQL Server database
 * and opens a connection on it. The server kinds are created and dropped through short-lived admin
 * connections, whose parameters are read from the environment each time. On destruction the test's
 * own connection closes first, and then what was made is removed.
 */
#include "tests/support/TestDatabases.h"

#include <string_view>

#include "util/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace zelvar::testing {

namespace {

QString Env(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

data::ConnectionParams PostgresAdminParams() {
    data::ConnectionParams p;
    p.DriverID = data::kDriverPostgreSQL;
    p.Host = Env("ZELVAR_TEST_PG_HOST");
    // toInt() gives 0 when the variable is unset or is not a number.
    p.Port = Env("ZELVAR_TEST_PG_PORT").toInt();
    p.UserName = Env("ZELVAR_TEST_PG_USER");
    p.Database = Env("ZELVAR_TEST_PG_DBNAME");
    if (p.Database.isEmpty()) p.Database = QStringLiteral("postgres");
    return p;
}

// The server and the database that may create and drop the tests' databases.
data::ConnectionParams SqlServerAdminParams() {
    data::ConnectionParams p;
    p.DriverID = data::kDriverSqlServer;
    p.Host = Env("ZELVAR_TEST_MSSQL_HOST");
    p.Port = Env("ZELVAR_TEST_MSSQL_PORT").toInt();
    p.UserName = Env("ZELVAR_TEST_MSSQL_USER");
    p.Password = Env("ZELVAR_TEST_MSSQL_PASSWORD");
    p.Database = Env("ZELVAR_TEST_MSSQL_DBNAME");
    if (p.Database.isEmpty()) p.Database = QStringLiteral("master");
    p.OdbcDriver = Env("ZELVAR_TEST_MSSQL_ODBC_DRIVER");
    if (p.OdbcDriver.isEmpty()) p.OdbcDriver = QStringLiteral("FreeTDS");
    return p;
}

// Gives a name such as zt_4711_3_90210. The counter separates names within one process, the
// process id separates programs running at the same time, and the random part makes a clash with a
// leftover of an earlier run unlikely.
QString UniqueName(const char* prefix) {
    static std::atomic<int> counter{0};
    return QStringLiteral("%1_%2_%3_%4")
        .arg(QString::fromLatin1(prefix))
        .arg(QCoreApplication::applicationPid())
        .arg(++counter)
        .arg(QRandomGenerator::global()->bounded(1000000));
}

}  // namespace

std::vector<DbKind> DatabaseKinds() {
    std::vector<DbKind> kinds{DbKind::SQLite, DbKind::PostgreSQL};
    if (SqlServerConfigured()) kinds.push_back(DbKind::SqlServer);
    return kinds;
}

bool SqlServerConfigured() {
    return !Env("ZELVAR_TEST_MSSQL_HOST").isEmpty();
}

bool PostgresConfigured() {
    return !Env("ZELVAR_TEST_PG_HOST").isEmpty();
}

bool PostgresRequired() {
    return Env("ZELVAR_TEST_REQUIRE_PG") == QLatin1String("1");
}

// googletest names a parameterised suite by its instantiation prefix, a slash and the fixture, as
// in SuiteSchema/MyTest, so the prefix tells which macro made the running test. Outside a test the
// info is null and the answer is false.
bool OnSuiteSchema() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info != nullptr && std::string_view(info->test_suite_name()).starts_with("SuiteSchema/");
}

std::string KindName(DbKind kind) {
    return data::DriverKindLabel(kind).toStdString();
}

void EnsureCoreApplication() {
    if (QCoreApplication::instance()) return;
    // QCoreApplication keeps references to argc and argv, so both are static and outlive it.
    static int argc = 1;
    static char name[] = "zelvar_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

FreshDatabase::FreshDatabase(DbKind kind) : m_kind(kind) {
    EnsureCoreApplication();
    try {
        if (kind == DbKind::SQLite) {
            QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zelvar_test_XXXXXX"));
            // dir ends with this block and would take its folder along before Connect opens the
            // file in it; the destructor removes the folder instead.
            dir.setAutoRemove(false);
            if (!dir.isValid()) throw std::runtime_error("cannot create a temporary folder");
            m_tempDir = dir.path();
            m_params.DriverID = DbKind::SQLite;
            m_params.Database = m_tempDir + QStringLiteral("/test.db");
        } else if (kind == DbKind::SqlServer) {
            if (!SqlServerConfigured()) throw std::runtime_error("SQL Server is not configured");
            m_params = SqlServerAdminParams();
            m_params.Database = UniqueName("zt").toLower();
            data::SDatabase admin(QStringLiteral("TestAdmin"));
            // The admin parameters are read afresh because m_params already names a database that
            // does not exist yet.
            admin.SetParams(SqlServerAdminParams());
            admin.Open();
            admin.ExecSQL(QStringLiteral("CREATE DATABASE %1").arg(m_params.Database));
        } else {
            if (!PostgresConfigured()) throw std::runtime_error("PostgreSQL is not configured");
            m_params = PostgresAdminParams();
            // PostgreSQL folds unquoted names to lower case, so a lowered name also matches where
            // it is compared exactly.
            m_params.Schema = UniqueName("zt").toLower();
            data::SDatabase admin(QStringLiteral("TestAdmin"));
            admin.SetParams(PostgresAdminParams());
            admin.Open();
            admin.ExecSQL(QStringLiteral("CREATE SCHEMA %1").arg(m_params.Schema));
        }
        m_db = Connect(QStringLiteral("TestDb"));
    } catch (const util::Exception& e) {
        throw std::runtime_error(e.what());
    }
}

FreshDatabase::~FreshDatabase() {
    // An open transaction of the test could otherwise hold locks that DROP SCHEMA waits for.
    m_db.reset();
    if (m_kind == DbKind::SQLite) {
        if (!m_tempDir.isEmpty()) QDir(m_tempDir).removeRecursively();
        return;
    }
    if (m_kind == DbKind::SqlServer) {
        try {
            data::SDatabase admin(QStringLiteral("TestAdmin"));
            admin.SetParams(SqlServerAdminParams());
            admin.Open();
            // SQL Server refuses to drop a database in use; this ends the connections that are
            // still open on it.
            admin.ExecSQL(
                QStringLiteral("ALTER DATABASE %1 SET SINGLE_USER WITH ROLLBACK IMMEDIATE").arg(m_params.Database));
            admin.ExecSQL(QStringLiteral("DROP DATABASE %1").arg(m_params.Database));
        } catch (...) {
            // A database left behind on the test server only costs space.
        }
        return;
    }
    try {
        data::SDatabase admin(QStringLiteral("TestAdmin"));
        admin.SetParams(PostgresAdminParams());
        admin.Open();
        admin.ExecSQL(QStringLiteral("SET client_min_messages TO WARNING"));
        admin.ExecSQL(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_params.Schema));
    } catch (...) {
        // A schema left behind only costs space in the throwaway cluster.
    }
}

std::unique_ptr<data::SDatabase> FreshDatabase::Connect(const QString& name) const {
    auto db = std::make_unique<data::SDatabase>(name);
    db->SetParams(m_params);
    db->Open();
    return db;
}

// GTEST_SKIP and FAIL both return from here, and googletest then leaves out the test body, so Db()
// is not reached with a null m_fresh. TearDown still runs, and resetting a null pointer does
// nothing.
void DatabaseTest::SetUp() {
    if (GetParam() == DbKind::SqlServer && !SqlServerConfigured()) GTEST_SKIP() << "SQL Server not configured";
    if (GetParam() == DbKind::PostgreSQL && !PostgresConfigured()) {
        if (PostgresRequired()) FAIL() << "ZELVAR_TEST_REQUIRE_PG=1 but ZELVAR_TEST_PG_HOST is not set";
        GTEST_SKIP() << "PostgreSQL not configured (ZELVAR_TEST_PG_HOST)";
    }
    try {
        m_fresh = std::make_unique<FreshDatabase>(GetParam());
    } catch (const std::exception& e) {
        FAIL() << "cannot prepare the " << KindName(GetParam()) << " test database: " << e.what();
    }
}

void DatabaseTest::TearDown() {
    m_fresh.reset();
}

}  // namespace zelvar::testing
