#pragma once
// Schema of every table the payroll accounting interface reads or writes.
#include "data/DriverKind.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace zelvar::db {

QString SchemaSql(data::DriverKind kind);

// The schema split into statements, in order, ready to execute one by one.
QStringList SchemaStatements(data::DriverKind kind);

// Tables of the module, as the schema names them.
QStringList ModuleTables();

// Drops the module's tables and creates them again, empty. On SQLite and
// PostgreSQL it is all or nothing. Throws zelvar::util::EDatabaseError with
// the database's message.
void CreateSchema(QSqlDatabase& db, data::DriverKind kind);

}  // namespace zelvar::db
