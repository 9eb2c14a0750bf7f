#pragma once
// CHR(n) for SQLite connections: the character with code n, as the server kinds have it, so
// that statements written for them (the error log's line breaks) run unchanged.
#include <QSqlDatabase>

namespace zelvar::data {

// Adds chr(x) on the open SQLite connection; other drivers raise EDatabaseError.
// A null code gives null; a code outside 0 to 0x10FFFF, or a surrogate, gives null too.
void RegisterSqliteChr(QSqlDatabase& db);

}  // namespace zelvar::data
