#pragma once
// Schema of every table the payroll accounting interface reads or writes: the suite's
// tables (as the demo database has them, or with exactly the columns the module uses)
// and the product's own tables, which live in scripts of their own.
#include "data/DriverKind.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace zelvar::db {

// Which definition of the suite's tables: the demo database's, with the audit columns,
// keys and indexes a suite database commonly has, or exactly the columns the module
// reads and writes (the shape of the suite's database that the module must run on).
enum class SuiteSchema { Demo, Exact };

// The demo database's script of the suite's tables.
QString SchemaSql(data::DriverKind kind);
QString SuiteSchemaSql(data::DriverKind kind, SuiteSchema which);
// The product's own tables: CREATE statements only.
QString OwnTablesSql(data::DriverKind kind);

// The demo schema and the product's own tables, in order, ready to execute one by one.
QStringList SchemaStatements(data::DriverKind kind);
// The suite's tables only (the drops of every table first).
QStringList SuiteSchemaStatements(data::DriverKind kind, SuiteSchema which);
// The CREATE statements of the product's own tables.
QStringList OwnTableStatements(data::DriverKind kind);
// The CREATE statement of one own table; empty when the table is not one of them.
QString OwnTableStatement(data::DriverKind kind, const QString& table);

// Tables of the module, as the schema names them: the suite's, then the product's own.
QStringList ModuleTables();
QStringList SuiteTables();
QStringList OwnTables();

// Drops the module's tables and creates them again, empty: the demo schema with the
// product's own tables. On SQLite and PostgreSQL it is all or nothing. Throws
// zelvar::util::EDatabaseError with the database's message.
void CreateSchema(QSqlDatabase& db, data::DriverKind kind);
// The same with a choice of the suite's tables, and with or without the own tables (a
// database as an older release left it has none).
void CreateSchema(QSqlDatabase& db, data::DriverKind kind, SuiteSchema which, bool ownTables);

}  // namespace zelvar::db
