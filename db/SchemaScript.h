#pragma once
// Splitting of a schema script into statements.
#include <QString>
#include <QStringList>

namespace zelvar::db {

// Statements end with ';' at the end of a line. Trigger and PL/SQL bodies run
// to a line "END;" or, when blockEndsWithSlash is set (Oracle), to a line "/".
// Lines that start with "--" are dropped; the ';' that ends a plain statement
// is not kept.
QStringList SplitSqlScript(const QString& script, bool blockEndsWithSlash);

}  // namespace zelvar::db
