#pragma once
// A fresh database with the module's schema, per test: a temporary SQLite file,
// or a PostgreSQL database of its own created on the server named by
// ZELVAR_TEST_PG_HOST / _PORT / _USER / _DBNAME and dropped afterwards.
#include <gtest/gtest.h>

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <ostream>
#include <string>

// Readable values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"' << bytes.toStdString() << '"';
}
inline void PrintTo(const QDate& date, std::ostream* os) {
    *os << date.toString(Qt::ISODate).toStdString();
}

namespace zelvar::db::testing {

// Qt's SQL drivers need an application object.
void EnsureCoreApplication();

class SchemaDatabase {
public:
    explicit SchemaDatabase(const QString& kind);  // "SQLITE" or "PG"; throws std::runtime_error
    ~SchemaDatabase();
    SchemaDatabase(const SchemaDatabase&) = delete;
    SchemaDatabase& operator=(const SchemaDatabase&) = delete;

    QSqlDatabase& Db() { return m_db; }
    const QString& Kind() const { return m_kind; }

private:
    QString m_kind;
    QString m_connection;
    QString m_pgDatabase;
    std::unique_ptr<QTemporaryDir> m_folder;
    QSqlDatabase m_db;
};

// Parameter: the kind. PostgreSQL cases skip when the server is not configured,
// and fail instead when ZELVAR_TEST_REQUIRE_PG=1.
class SchemaTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override { m_database.reset(); }

    QSqlDatabase& Db() { return m_database->Db(); }
    QString Kind() const { return QString::fromStdString(GetParam()); }
    bool IsSqlite() const { return GetParam() == "SQLITE"; }
    // A date for a parameter, as the data layer binds it for this kind.
    QVariant DateValue(const QDate& date) const;
    QVariant DateTimeValue(const QDateTime& moment) const;

    // Runs a statement with named values; fails the test with the driver's text.
    QSqlQuery Run(const QString& text, const QList<std::pair<QString, QVariant>>& values = {});
    // First column of the first row.
    QVariant Scalar(const QString& text, const QList<std::pair<QString, QVariant>>& values = {});

private:
    std::unique_ptr<SchemaDatabase> m_database;
};

}  // namespace zelvar::db::testing

#define ZELVAR_INSTANTIATE_SCHEMA_TESTS(Fixture)                                         \
    INSTANTIATE_TEST_SUITE_P(                                                            \
        Databases, Fixture, ::testing::Values(std::string("SQLITE"), std::string("PG")), \
        [](const auto& info) { return info.param == "PG" ? std::string("PostgreSQL") : std::string("SQLite"); })
