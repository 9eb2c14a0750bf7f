#pragma once
// A forward-only reader on a connection of its own, straight on the database's client
// library: values come as 64-bit integers, doubles or UTF-8 bytes, without a Variant or a
// UTF-16 text per cell, and rows arrive while the server is still producing them. Each
// reader belongs to one thread at a time, so several can read one database in parallel.
// SQLite files and PostgreSQL only; callers ask Supports() and read through the datasets
// otherwise.
#include "data/ConnectionSettings.h"
#include "data/TParam.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace zelvar::data {

class NativeReader {
public:
    // Whether a reader can reach the database of these parameters: an SQLite file (not an
    // in-memory database) or a PostgreSQL server, when built with its client library.
    static bool Supports(const ConnectionParams& params);

    // Opens the connection (read-only on SQLite, where the exact SUM and exact_sum_text
    // are registered as on the datasets' connections). sortThreads > 1 lets SQLite's
    // sorter use that many threads; cacheKb > 0 sets SQLite's page cache, for readers that
    // run side by side. Raises EDatabaseError.
    explicit NativeReader(const ConnectionParams& params, int sortThreads = 1, int cacheKb = 0);
    ~NativeReader();
    NativeReader(const NativeReader&) = delete;
    NativeReader& operator=(const NativeReader&) = delete;

    // Runs sql; each :NAME takes the value of the same-named parameter, bound as the
    // datasets bind it (null when absent). Raises EDatabaseError.
    void Execute(const QString& sql, const TParams& params);
    // The next row; false at the end. Raises EDatabaseError.
    bool Next();
    int ColumnCount() const;

    // Values of the current row. Numbers read from text are parsed; a text that is no
    // number reads as 0.
    bool IsNull(int column) const;
    // False for a value stored as text or bytes where a number was expected (SQLite keeps
    // what it is given); server types always are what they say.
    bool IsNumber(int column) const;
    // How the value is stored: SQLite keeps each value's own type; a server's values read
    // as text here.
    enum class Kind { Null, Integer, Real, Text, Bytes };
    Kind KindOf(int column) const;
    int64_t Int(int column) const;
    double Real(int column) const;
    // Valid until the next call to Next.
    std::string_view Text(int column) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

namespace detail {
// PostgreSQL: the rows of a one-row "INSERT ... VALUES (?, ...)" sent as one multi-row
// INSERT on the connection's own handle, so that they go in one round trip and all or none.
// False, with nothing written, when the statement failed or cannot be sent this way.
bool PgInsertRows(QSqlDatabase& db, const QString& insertOneRow, const std::vector<std::vector<QVariant>>& rows);
}  // namespace detail

}  // namespace zelvar::data
