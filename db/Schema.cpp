/*
 * Turns the embedded schema script of a database kind into statements and runs them against an
 * open connection. The text is chosen by the dialect's name, split by SplitSqlScript, and executed
 * in script order by CreateSchema, inside a transaction where the database can undo DDL.
 */
#include "db/Schema.h"

#include "db/SchemaScript.h"
#include "db/SchemaTexts.h"
#include "util/Exceptions.h"

#include <QSqlError>
#include <QSqlQuery>

namespace zelvar::db {

namespace {

const char* SchemaText(data::DriverKind kind) {
    return detail::EmbeddedSchemaText(data::DialectOf(kind).Name);
}

QString FirstLine(const QString& statement) {
    return statement.section(QLatin1Char('\n'), 0, 0).trimmed();
}

}  // namespace

QString SchemaSql(data::DriverKind kind) {
    return QString::fromUtf8(SchemaText(kind));
}

QStringList SchemaStatements(data::DriverKind kind) {
    return SplitSqlScript(SchemaSql(kind), kind == data::DriverKind::Oracle);
}

// CreateSchema does not read this list, it follows the script; a table added to or dropped from
// the script has to be changed here as well. Letter case varies between the names.
QStringList ModuleTables() {
    return {QStringLiteral("NM_DNCMO"), QStringLiteral("BI_EMPLE"), QStringLiteral("NM_CONTR"),
            QStringLiteral("NM_TNOMI"), QStringLiteral("GN_DLOGE"), QStringLiteral("GN_PROGR"),
            QStringLiteral("GN_LOGPR"), QStringLiteral("GN_RGPRO"), QStringLiteral("GN_DLOGF"),
            QStringLiteral("GN_CORMT"), QStringLiteral("GN_EMPRE"), QStringLiteral("gn_paise"),
            QStringLiteral("gn_divip"), QStringLiteral("GN_SESAP"), QStringLiteral("GN_USUAP"),
            QStringLiteral("NM_RGINC")};
}

void CreateSchema(QSqlDatabase& db, data::DriverKind kind) {
    const QStringList statements = SchemaStatements(kind);
    if (!db.isOpen())
        throw util::EDatabaseError(QStringLiteral("Error al crear el esquema: la conexión no está abierta."));

    // DDL is transactional on SQLite and PostgreSQL only.
    const bool transactional =
        (kind == data::DriverKind::SQLite || kind == data::DriverKind::PostgreSQL) && db.transaction();
    // SET LOCAL lasts until the transaction ends, so the session's own message level comes back by
    // itself; outside a transaction it would have no effect.
    QSqlQuery query(db);
    // The drops of a first creation would each say that the table was missing.
    if (transactional && kind == data::DriverKind::PostgreSQL)
        query.exec(QStringLiteral("SET LOCAL client_min_messages = warning"));
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            // Built before finish() and rollback(), so that neither can disturb the error text it
            // reads. Only the first line of the statement is quoted, for example "CREATE TABLE T
            // (".
            const QString message = QStringLiteral("Error al crear el esquema (%1): %2")
                                        .arg(FirstLine(statement), query.lastError().text());
            query.finish();
            if (transactional) db.rollback();
            throw util::EDatabaseError(message);
        }
    }
    // An active query can keep SQLite from committing, so it is released first.
    query.finish();
    if (transactional && !db.commit())
        throw util::EDatabaseError(QStringLiteral("Error al crear el esquema: %1").arg(db.lastError().text()));
}

}  // namespace zelvar::db
