/*
 * Builds the database schema from embedded SQL scripts, chosen by set and dialect. The sets "demo"
 * and "suite" are two forms of the suite's tables, and "product" holds the product's own. Scripts
 * can be had whole or split into statements; CreateSchema joins the lists and Execute runs them in
 * order, in one transaction where one is used. Elsewhere, a failure does not make Execute undo the
 * statements before it.
 */
#include "db/Schema.h"

#include "db/SchemaScript.h"
#include "db/SchemaTexts.h"
#include "util/Exceptions.h"

#include <QSqlError>
#include <QSqlQuery>

namespace zelvar::db {

namespace {

QString Script(const char* set, data::DriverKind kind) {
    return QString::fromUtf8(detail::EmbeddedSchemaText(set, data::DialectOf(kind).Name));
}

QStringList Split(const char* set, data::DriverKind kind) {
    return SplitSqlScript(Script(set, kind), kind == data::DriverKind::Oracle);
}

// Keeps error messages short: a CREATE TABLE of many lines is named by its first line only.
QString FirstLine(const QString& statement) {
    return statement.section(QLatin1Char('\n'), 0, 0).trimmed();
}

void Execute(QSqlDatabase& db, data::DriverKind kind, const QStringList& statements) {
    if (!db.isOpen())
        throw util::EDatabaseError(QStringLiteral("Error al crear el esquema: la conexión no está abierta."));

    // DDL is transactional on SQLite and PostgreSQL only.
    const bool transactional =
        (kind == data::DriverKind::SQLite || kind == data::DriverKind::PostgreSQL) && db.transaction();
    // If the transaction could not be started, the statements still run, without commit or
    // rollback here.
    QSqlQuery query(db);
    // The drops of a first creation would each say that the table was missing.
    if (transactional && kind == data::DriverKind::PostgreSQL)
        query.exec(QStringLiteral("SET LOCAL client_min_messages = warning"));
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            // Taken before finish and rollback, which may clear the error.
            const QString message = QStringLiteral("Error al crear el esquema (%1): %2")
                                        .arg(FirstLine(statement), query.lastError().text());
            query.finish();
            if (transactional) db.rollback();
            throw util::EDatabaseError(message);
        }
    }
    // Releases the statement first, as an unfinished one can block a commit on SQLite.
    query.finish();
    if (transactional && !db.commit())
        throw util::EDatabaseError(QStringLiteral("Error al crear el esquema: %1").arg(db.lastError().text()));
}

}  // namespace

QString SchemaSql(data::DriverKind kind) {
    return Script("demo", kind);
}

QString SuiteSchemaSql(data::DriverKind kind, SuiteSchema which) {
    return Script(which == SuiteSchema::Exact ? "suite" : "demo", kind);
}

QString OwnTablesSql(data::DriverKind kind) {
    return Script("product", kind);
}

QStringList SchemaStatements(data::DriverKind kind) {
    return SuiteSchemaStatements(kind, SuiteSchema::Demo) + OwnTableStatements(kind);
}

// Must choose the set as SuiteSchemaSql does, or the script shown would differ from the one
// executed.
QStringList SuiteSchemaStatements(data::DriverKind kind, SuiteSchema which) {
    return Split(which == SuiteSchema::Exact ? "suite" : "demo", kind);
}

QStringList OwnTableStatements(data::DriverKind kind) {
    return Split("product", kind);
}

QString OwnTableStatement(data::DriverKind kind, const QString& table) {
    // The space and parenthesis end the name, so GN_USUA does not match GN_USUAP. The scripts must
    // keep this exact spacing, in any letter case.
    const QString head = QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (");
    for (const QString& statement : OwnTableStatements(kind))
        if (statement.contains(head, Qt::CaseInsensitive)) return statement.trimmed();
    // EnsureOwnTable takes the empty result as an unknown table and throws.
    return {};
}

// Written by hand, not read from the scripts, so a table added there must be added here too.
QStringList SuiteTables() {
    return {QStringLiteral("NM_DNCMO"), QStringLiteral("BI_EMPLE"), QStringLiteral("NM_CONTR"),
            QStringLiteral("NM_TNOMI"), QStringLiteral("GN_DLOGE"), QStringLiteral("GN_PROGR"),
            QStringLiteral("GN_LOGPR"), QStringLiteral("GN_RGPRO"), QStringLiteral("GN_DLOGF"),
            QStringLiteral("GN_CORMT"), QStringLiteral("GN_EMPRE"), QStringLiteral("gn_paise"),
            QStringLiteral("gn_divip")};
}

QStringList OwnTables() {
    return {QStringLiteral("GN_SESAP"), QStringLiteral("GN_USUAP"), QStringLiteral("NM_RGINC")};
}

QStringList ModuleTables() {
    return SuiteTables() + OwnTables();
}

void CreateSchema(QSqlDatabase& db, data::DriverKind kind) {
    CreateSchema(db, kind, SuiteSchema::Demo, true);
}

void CreateSchema(QSqlDatabase& db, data::DriverKind kind, SuiteSchema which, bool ownTables) {
    QStringList statements = SuiteSchemaStatements(kind, which);
    // Run in the same Execute call, so within a transaction a failing own table undoes the suite's
    // tables too. Without them, EnsureOwnTable can create each one later.
    if (ownTables) statements += OwnTableStatements(kind);
    Execute(db, kind, statements);
}

}  // namespace zelvar::db
