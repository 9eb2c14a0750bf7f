/*
 * Adds a chr function to SQLite connections. RegisterSqliteChr takes the native handle out of the
 * Qt driver and installs Chr on it, which SQLite then calls for each use in a statement.
 */
#include "data/SqliteChr.h"

#include "data/DataErrors.h"

#include <sqlite3.h>
#include <QSqlDriver>
#include <QVariant>

namespace zelvar::data {
namespace {

void Chr(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const sqlite3_int64 code = sqlite3_value_int64(argv[0]);
    // Surrogates are not characters of their own and have no valid UTF-8 form. A code such as 10
    // passes and gives a line feed.
    if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        sqlite3_result_null(context);
        return;
    }
    const char32_t character = static_cast<char32_t>(code);
    const QByteArray utf8 = QString::fromUcs4(&character, 1).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, as the buffer is gone when this
    // function returns.
    sqlite3_result_text(context, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

}  // namespace

void RegisterSqliteChr(QSqlDatabase& db) {
    if (!db.isOpen() || !db.driver()) detail::ThrowDatabaseError(QStringLiteral("CHR: la conexión no está abierta"));
    const QVariant h = db.driver()->handle();
    // The cast below is unchecked, so the type name has to prove that the handle is SQLite's.
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        detail::ThrowDatabaseError(QStringLiteral("CHR: la conexión no es de SQLite"));
    sqlite3* handle = *static_cast<sqlite3* const*>(h.constData());
    // Registered for this connection only, so each new connection needs its own call. The fixed
    // count of one argument lets Chr read argv[0] without a check.
    const int rc =
        sqlite3_create_function(handle, "chr", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Chr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        detail::ThrowDatabaseError(QStringLiteral("CHR: %1").arg(QString::fromUtf8(sqlite3_errmsg(handle))));
}

}  // namespace zelvar::data
