#pragma once
// The product's own tables (db/schema/product) on a database that may lack them: they are
// created on first use, or by an administrator, never assumed.
#include <QString>
#include <QStringList>

namespace zelvar::data {
class SDatabase;
}

namespace zelvar::db {

// Whether the connection sees a table of that name (in its search path, its schema or
// its owner's). Raises EDatabaseError when the catalogue cannot be read.
bool TableExists(data::SDatabase& db, const QString& table);

// Creates the own table when it is missing; true when it is there afterwards, false when
// the account may not create it (the database's reason in *reason).
bool EnsureOwnTable(data::SDatabase& db, const QString& table, QString* reason = nullptr);

// What an administrator runs to create the product's own tables.
QString CreateTablesCommand();

// The database user of the connection: the server's own name for it where the database
// has users, else the user the connection was given (SQLite has none).
QString ConnectionUserName(data::SDatabase& db);

}  // namespace zelvar::db
