#include "db/Schema.h"

#include "db/SchemaScript.h"
#include "db/SchemaTexts.h"
#include "util/Exceptions.h"

#include <QSqlError>
#include <QSqlQuery>

namespace zelvar::db {

namespace {

QString NormalisedKind(const QString& driverKind) {
    const QString kind = driverKind.trimmed().toUpper();
    if (detail::EmbeddedSchemaText(kind.toStdString()) == nullptr)
        throw util::EDatabaseError(
            QStringLiteral("Tipo de base de datos no soportado: \"%1\" (se espera SQLITE, PG, MSSQL u ORA).")
                .arg(driverKind));
    return kind;
}

bool HasTransactionalDdl(const QString& kind) {
    return kind == QLatin1String("SQLITE") || kind == QLatin1String("PG");
}

QString FirstLine(const QString& statement) {
    return statement.section(QLatin1Char('\n'), 0, 0).trimmed();
}

}  // namespace

QString SchemaSql(const QString& driverKind) {
    const QString kind = NormalisedKind(driverKind);
    return QString::fromUtf8(detail::EmbeddedSchemaText(kind.toStdString()));
}

QStringList SchemaStatements(const QString& driverKind) {
    const QString kind = NormalisedKind(driverKind);
    return SplitSqlScript(SchemaSql(kind), kind == QLatin1String("ORA"));
}

QStringList ModuleTables() {
    return {QStringLiteral("NM_DNCMO"), QStringLiteral("BI_EMPLE"), QStringLiteral("NM_CONTR"),
            QStringLiteral("NM_TNOMI"), QStringLiteral("GN_DLOGE"), QStringLiteral("GN_PROGR"),
            QStringLiteral("GN_LOGPR"), QStringLiteral("GN_RGPRO"), QStringLiteral("GN_DLOGF"),
            QStringLiteral("GN_CORMT"), QStringLiteral("GN_EMPRE"), QStringLiteral("gn_paise"),
            QStringLiteral("gn_divip")};
}

void CreateSchema(QSqlDatabase& db, const QString& driverKind) {
    const QString kind = NormalisedKind(driverKind);
    const QStringList statements = SchemaStatements(kind);
    if (!db.isOpen())
        throw util::EDatabaseError(QStringLiteral("Error al crear el esquema: la conexión no está abierta."));

    const bool transactional = HasTransactionalDdl(kind) && db.transaction();
    QSqlQuery query(db);
    // The drops of a first creation would each say that the table was missing.
    if (transactional && kind == QLatin1String("PG"))
        query.exec(QStringLiteral("SET LOCAL client_min_messages = warning"));
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            const QString message = QStringLiteral("Error al crear el esquema (%1): %2")
                                        .arg(FirstLine(statement), query.lastError().text());
            query.finish();
            if (transactional) db.rollback();
            throw util::EDatabaseError(message);
        }
    }
    query.finish();
    if (transactional && !db.commit())
        throw util::EDatabaseError(QStringLiteral("Error al crear el esquema: %1").arg(db.lastError().text()));
}

QString DriverKindOfQtDriver(const QString& qtDriverName) {
    const QString name = qtDriverName.toUpper();
    if (name.startsWith(QLatin1String("QSQLITE"))) return QStringLiteral("SQLITE");
    if (name == QLatin1String("QPSQL")) return QStringLiteral("PG");
    if (name == QLatin1String("QODBC")) return QStringLiteral("MSSQL");
    if (name == QLatin1String("QOCI")) return QStringLiteral("ORA");
    return {};
}

}  // namespace zelvar::db
