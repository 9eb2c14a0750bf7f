#pragma once
// A fresh database with the module's schema, per test, on the kind of the test parameter
// (tests/support/TestDatabases.h). The statements run on Qt SQL directly.
#include "tests/support/TestDatabases.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace zelvar::db::testing {

class SchemaTest : public zelvar::testing::DatabaseTest {
protected:
    void SetUp() override;

    QSqlDatabase& Db() { return DatabaseTest::Db().SqlDatabase(); }
    data::DriverKind Kind() const { return GetParam(); }
    bool IsSqlite() const { return GetParam() == data::DriverKind::SQLite; }
    // A date for a parameter, as the data layer binds it for this kind.
    QVariant DateValue(const QDate& date) const;
    QVariant DateTimeValue(const QDateTime& moment) const;

    // Runs a statement with named values; fails the test with the driver's text.
    QSqlQuery Run(const QString& text, const QList<std::pair<QString, QVariant>>& values = {});
    // First column of the first row.
    QVariant Scalar(const QString& text, const QList<std::pair<QString, QVariant>>& values = {});
};

}  // namespace zelvar::db::testing

#define ZELVAR_INSTANTIATE_SCHEMA_TESTS(Fixture) ZELVAR_INSTANTIATE_DATABASE_TESTS(Fixture)
