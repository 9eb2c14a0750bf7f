#pragma once
// The databases the tests run on and a fresh, empty database per test: a temporary
// SQLite file always; on PostgreSQL a schema of its own in ZELVAR_TEST_PG_DBNAME, dropped
// afterwards (ZELVAR_TEST_PG_HOST, _PORT, _USER, _DBNAME). Without ZELVAR_TEST_PG_HOST
// the PostgreSQL cases are skipped, or fail when ZELVAR_TEST_REQUIRE_PG=1. With
// ZELVAR_TEST_MSSQL_HOST (and _PORT, _USER, _PASSWORD, _DBNAME, _ODBC_DRIVER) the same tests
// also run on SQL Server, each in a database of its own that is dropped afterwards.
//
//   class MyTest : public zelvar::testing::DatabaseTest {};
//   TEST_P(MyTest, Works) { Db().ExecSQL("CREATE TABLE T (A INTEGER)"); ... }
//   ZELVAR_INSTANTIATE_DATABASE_TESTS(MyTest);
#include "data/ConnectionSettings.h"
#include "data/DriverKind.h"
#include "data/SDatabase.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace zelvar::data {
// Test names and failures read "SQLite", "PostgreSQL".
inline void PrintTo(DriverKind kind, std::ostream* os) {
    *os << DriverKindLabel(kind).toStdString();
}
}  // namespace zelvar::data

namespace zelvar::testing {

using DbKind = data::DriverKind;

// The kinds the tests run on: SQLite and PostgreSQL, and SQL Server when configured;
// PostgreSQL is skipped at set-up when not configured.
std::vector<DbKind> DatabaseKinds();
bool PostgresConfigured();
bool SqlServerConfigured();
bool PostgresRequired();
std::string KindName(DbKind kind);  // "SQLite", "PostgreSQL", "SQL Server"

struct KindNameGenerator {
    std::string operator()(const ::testing::TestParamInfo<DbKind>& info) const {
        std::string name = ::testing::PrintToString(info.param);  // "SQL Server" -> "SQLServer"
        std::erase(name, ' ');
        return name;
    }
};

// Inside a test of a ZELVAR_INSTANTIATE_SUITE_SCHEMA_TESTS instantiation: the fixture then
// makes the suite's tables with exactly the module's columns and none of the product's own.
bool OnSuiteSchema();

// Qt needs an application object to load its SQL drivers; creates one when missing.
void EnsureCoreApplication();

// A fresh empty database, removed on destruction.
class FreshDatabase {
public:
    explicit FreshDatabase(DbKind kind);  // raises std::runtime_error when it cannot be made
    ~FreshDatabase();
    FreshDatabase(const FreshDatabase&) = delete;
    FreshDatabase& operator=(const FreshDatabase&) = delete;

    DbKind Kind() const { return m_kind; }
    // What another SDatabase needs to reach the same database (no password needed).
    const data::ConnectionParams& Params() const { return m_params; }
    // An open connection to it.
    data::SDatabase& Db() { return *m_db; }
    // A further open connection of its own.
    std::unique_ptr<data::SDatabase> Connect(const QString& name = {}) const;

private:
    DbKind m_kind;
    data::ConnectionParams m_params;
    QString m_tempDir;
    std::unique_ptr<data::SDatabase> m_db;
};

// Fixture: one fresh database per test, on the kind of the test parameter.
class DatabaseTest : public ::testing::TestWithParam<DbKind> {
protected:
    void SetUp() override;
    void TearDown() override;
    data::SDatabase& Db() { return m_fresh->Db(); }
    FreshDatabase& Fresh() { return *m_fresh; }
    bool IsPostgres() const { return GetParam() == DbKind::PostgreSQL; }

private:
    std::unique_ptr<FreshDatabase> m_fresh;
};

}  // namespace zelvar::testing

#define ZELVAR_INSTANTIATE_DATABASE_TESTS(Fixture)                                                      \
    INSTANTIATE_TEST_SUITE_P(Databases, Fixture, ::testing::ValuesIn(zelvar::testing::DatabaseKinds()), \
                             zelvar::testing::KindNameGenerator())

// The same tests once more on the suite's own tables (see OnSuiteSchema).
#define ZELVAR_INSTANTIATE_SUITE_SCHEMA_TESTS(Fixture)                                                    \
    INSTANTIATE_TEST_SUITE_P(SuiteSchema, Fixture, ::testing::ValuesIn(zelvar::testing::DatabaseKinds()), \
                             zelvar::testing::KindNameGenerator())
