#pragma once
// SUM for SQLite connections that adds exactly: each value is taken to its shortest
// decimal text (cents for the NUMERIC(18,2) amounts), summed as a 128-bit integer, and
// the result is the nearest double of the exact sum, an integer when every input was an
// integer, NULL for no values. A text that is no number makes the sum that text (the
// first such one), so that the key it belongs to fails instead of being posted short.
#include <QSqlDatabase>

struct sqlite3;

namespace zelvar::data {

// Replaces sum(x) on the open SQLite connection; other drivers raise EDatabaseError.
void RegisterExactSum(QSqlDatabase& db);
// The same on a native handle, with exact_sum_text(x) beside it: the exact sum as decimal
// text for readers that add partial sums again.
void RegisterExactSum(sqlite3* handle);

}  // namespace zelvar::data
