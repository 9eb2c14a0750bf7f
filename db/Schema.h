#pragma once
// Schema of every table the payroll accounting interface reads or writes.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace zelvar::db {

// Database kinds: "SQLITE", "PG", "MSSQL", "ORA" (letter case ignored).
// Throws zelvar::util::EDatabaseError for any other kind.
QString SchemaSql(const QString& driverKind);

// The schema split into statements, in order, ready to execute one by one.
QStringList SchemaStatements(const QString& driverKind);

// Tables of the module, as the schema names them.
QStringList ModuleTables();

// Drops the module's tables and creates them again, empty. On SQLite and
// PostgreSQL it is all or nothing. Throws zelvar::util::EDatabaseError with
// the database's message.
void CreateSchema(QSqlDatabase& db, const QString& driverKind);

// The kind that matches a Qt SQL driver name ("QSQLITE" -> "SQLITE", "QPSQL" -> "PG",
// "QODBC" -> "MSSQL", "QOCI" -> "ORA"); empty when none does.
QString DriverKindOfQtDriver(const QString& qtDriverName);

}  // namespace zelvar::db
