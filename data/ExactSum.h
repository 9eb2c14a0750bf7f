#pragma once
// SUM for SQLite connections that adds exactly: each value is taken to its shortest
// decimal text (cents for the NUMERIC(18,2) amounts), summed as a 128-bit integer, and
// the result is the nearest double of the exact sum, an integer when every input was an
// integer, NULL for no values.
#include <QSqlDatabase>

namespace zelvar::data {

// Replaces sum(x) on the open SQLite connection; other drivers raise EDatabaseError.
void RegisterExactSum(QSqlDatabase& db);

}  // namespace zelvar::data
