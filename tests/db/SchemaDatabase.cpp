#include "tests/db/SchemaDatabase.h"

#include "db/Schema.h"
#include "util/Exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

#include <atomic>
#include <stdexcept>

namespace zelvar::db::testing {

namespace {

QString Env(const char* name) {
    return qEnvironmentVariable(name);
}

bool PostgresConfigured() {
    return !Env("ZELVAR_TEST_PG_HOST").isEmpty();
}

QString NextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("db_test_%1").arg(++counter);
}

QSqlDatabase PostgresConnection(const QString& name, const QString& database) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(Env("ZELVAR_TEST_PG_HOST"));
    db.setPort(Env("ZELVAR_TEST_PG_PORT").toInt());
    db.setUserName(Env("ZELVAR_TEST_PG_USER"));
    db.setDatabaseName(database);
    return db;
}

QString AdminDatabase() {
    const QString name = Env("ZELVAR_TEST_PG_DBNAME");
    return name.isEmpty() ? QStringLiteral("postgres") : name;
}

void RunAsAdmin(const QString& statement) {
    const QString name = NextConnectionName();
    {
        QSqlDatabase admin = PostgresConnection(name, AdminDatabase());
        if (!admin.open())
            throw std::runtime_error("cannot reach PostgreSQL: " + admin.lastError().text().toStdString());
        QSqlQuery query(admin);
        if (!query.exec(statement))
            throw std::runtime_error(statement.toStdString() + ": " + query.lastError().text().toStdString());
    }
    QSqlDatabase::removeDatabase(name);
}

// The session's connection supplies CHR on SQLite, which the log's append
// statement calls; SQLite itself only knows char().
void Chr(sqlite3_context* context, int, sqlite3_value** values) {
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const char32_t code = char32_t(sqlite3_value_int(values[0]));
    const QByteArray utf8 = QString::fromUcs4(&code, 1).toUtf8();
    sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void InstallChr(QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0) throw std::runtime_error("no sqlite3 handle");
    sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.data());
    if (sqlite3_create_function(sqlite, "chr", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Chr, nullptr, nullptr) !=
        SQLITE_OK)
        throw std::runtime_error("cannot install chr()");
}

}  // namespace

void EnsureCoreApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "db_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

SchemaDatabase::SchemaDatabase(const QString& kind) : m_kind(kind), m_connection(NextConnectionName()) {
    EnsureCoreApplication();
    if (kind == QLatin1String("SQLITE")) {
        m_folder = std::make_unique<QTemporaryDir>();
        if (!m_folder->isValid()) throw std::runtime_error("cannot create a temporary folder");
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        m_db.setDatabaseName(m_folder->filePath(QStringLiteral("schema.sqlite")));
        if (!m_db.open()) throw std::runtime_error(m_db.lastError().text().toStdString());
        InstallChr(m_db);
    } else {
        m_pgDatabase = QStringLiteral("zelvar_db_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(m_connection);
        RunAsAdmin(QStringLiteral("CREATE DATABASE %1").arg(m_pgDatabase));
        m_db = PostgresConnection(m_connection, m_pgDatabase);
        if (!m_db.open()) throw std::runtime_error(m_db.lastError().text().toStdString());
    }
    try {
        CreateSchema(m_db, m_kind);
    } catch (const util::Exception& e) {
        throw std::runtime_error(e.what());
    }
}

SchemaDatabase::~SchemaDatabase() {
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
    if (!m_pgDatabase.isEmpty()) {
        try {
            RunAsAdmin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase));
        } catch (const std::exception&) {
            // Left behind in a throwaway cluster; nothing to undo.
        }
    }
}

void SchemaTest::SetUp() {
    if (GetParam() == "PG" && !PostgresConfigured()) {
        if (Env("ZELVAR_TEST_REQUIRE_PG") == QLatin1String("1"))
            FAIL() << "ZELVAR_TEST_REQUIRE_PG=1 but ZELVAR_TEST_PG_HOST is not set";
        GTEST_SKIP() << "PostgreSQL not configured (ZELVAR_TEST_PG_HOST)";
    }
    try {
        m_database = std::make_unique<SchemaDatabase>(Kind());
    } catch (const std::exception& e) {
        FAIL() << "cannot prepare the " << GetParam() << " database: " << e.what();
    }
}

QVariant SchemaTest::DateValue(const QDate& date) const {
    return IsSqlite() ? QVariant(date.toString(Qt::ISODate)) : QVariant(date);
}

QVariant SchemaTest::DateTimeValue(const QDateTime& moment) const {
    return IsSqlite() ? QVariant(moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant(moment);
}

QSqlQuery SchemaTest::Run(const QString& text, const QList<std::pair<QString, QVariant>>& values) {
    QSqlQuery query(Db());
    query.setForwardOnly(true);
    EXPECT_TRUE(query.prepare(text)) << text.toStdString() << "\n" << query.lastError().text().toStdString();
    for (const auto& [name, value] : values) query.bindValue(name, value);
    EXPECT_TRUE(query.exec()) << text.toStdString() << "\n" << query.lastError().text().toStdString();
    return query;
}

QVariant SchemaTest::Scalar(const QString& text, const QList<std::pair<QString, QVariant>>& values) {
    QSqlQuery query = Run(text, values);
    if (!query.next()) {
        ADD_FAILURE() << "no row from: " << text.toStdString();
        return {};
    }
    return query.value(0);
}

}  // namespace zelvar::db::testing
