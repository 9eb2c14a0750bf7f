/*
 * Runs one statement on a private SQLite or PostgreSQL connection and hands out its rows one by
 * one. The constructor connects, Execute prepares an SQLite statement or starts a COPY on the
 * server, and Next moves to the following row, which the column accessors then read. SQLite values
 * come straight from the stepped statement, while a COPY line is first split into texts that the
 * numeric accessors parse. The state lives in Impl, whose destructor ends what is still running.
 * PgInsertRows stands apart: it works on a Qt connection's handle and shares the value-to-text
 * conversion.
 */
#include "data/NativeReader.h"

#include "data/ServerWatch.h"

#include "data/DataErrors.h"
#include "data/ExactSum.h"
#include "data/SqlExecution.h"
#include "data/SqlText.h"

#include <sqlite3.h>
#include <QDate>
#include <QDateTime>
#include <QSqlDriver>

#include <cctype>
#include <charconv>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#ifdef ZELVAR_DATA_WITH_LIBPQ
#include <libpq-fe.h>
#endif

namespace zelvar::data {

namespace {

// SQLite's allocation statistics take one global lock per allocation, which serialises
// readers in threads; nothing here reads them. And its sorter keeps at least 250 pages
// in memory whatever the connection's cache (1 MB each for readers side by side): 64, so
// that a reader's cache bounds its sorts, as it does those of any connection with a
// larger one. Only possible before SQLite starts, so both are settled as the program
// starts.
const bool kMemStatusOff = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_config(SQLITE_CONFIG_PMASZ, 64);
    return true;
}();

// Tries the whole text as an integer first, because a double would lose digits above 2^53.
// Anything left over sends it through a double cut towards zero: "12.75" stops at the point, is
// read again as 12.75 and gives 12. An empty text gives 0.
int64_t ParseInt(std::string_view text) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size()) return value;
    double d = 0;
    std::from_chars(text.data(), text.data() + text.size(), d);
    return static_cast<int64_t>(d);
}

double ParseReal(std::string_view text) {
    double value = 0;
    // from_chars ignores the locale, so the decimal mark is a point, and it leaves value at 0 when
    // nothing can be parsed.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A bound value as text, for servers that take every parameter as text.
std::optional<std::string> TextOfBinding(const QVariant& v) {
    // No text at all stands for null, which keeps it apart from an empty string.
    if (v.isNull()) return std::nullopt;
    switch (v.typeId()) {
        case QMetaType::Bool:
            return std::string(v.toBool() ? "true" : "false");
        case QMetaType::Double: {
            char buf[32];
            // The shortest text that reads back as the same double, so 0.1 goes as "0.1"; such a
            // text fits well within 32 characters.
            const auto res = std::to_chars(buf, buf + sizeof buf, v.toDouble());
            return std::string(buf, res.ptr);
        }
        case QMetaType::QDate:
            return v.toDate().toString(Qt::ISODate).toStdString();
        case QMetaType::QDateTime:
            // Milliseconds are written out, since plain ISO formatting would drop them.
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
        default:
            return v.toString().toStdString();
    }
}

}  // namespace

// Holds one open connection: db for SQLite or conn for PostgreSQL. The accessors tell the two
// apart by stmt, which is set only on the SQLite path.
struct NativeReader::Impl {
    DriverKind driver = DriverKind::SQLite;
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
#ifdef ZELVAR_DATA_WITH_LIBPQ
    PGconn* conn = nullptr;
    PGresult* row = nullptr;
    bool sending = false;
    // Taken from the connection parameters and handed to the watch of each statement.
    int readTimeout = 0;
    std::unique_ptr<ServerWatch> watch;  // the statement being read
    // COPY ... TO STDOUT: the rows come as text lines in large chunks, with no result
    // object per row.
    bool copying = false;
    // The current COPY line, allocated by libpq and released with PQfreemem before the next one is
    // fetched.
    char* line = nullptr;
    // The unescaped values of the current row, with nulls running parallel to it. A null and an
    // empty string both leave an empty text here, so only nulls tells them apart.
    std::vector<std::string> fields;
    std::vector<char> nulls;
#endif
    // -1 after a COPY has started and before its first line is parsed, because the column count is
    // taken from the lines themselves.
    int columns = 0;

    ~Impl() {
#ifdef ZELVAR_DATA_WITH_LIBPQ
        // The watch was built on conn, so it goes before anything below uses or closes that
        // connection.
        watch.reset();
#endif
        // The statement is finalized before its connection is closed.
        if (stmt) sqlite3_finalize(stmt);
        if (db) sqlite3_close_v2(db);
#ifdef ZELVAR_DATA_WITH_LIBPQ
        if (row) PQclear(row);
        if (line) PQfreemem(line);
        // The reader was dropped in the middle of a result. The cancel asks the server to stop
        // producing rows, and the loops then discard the lines and results already on their way,
        // so that a large result need not be read to its end.
        if (conn && copying) {
            if (PGcancel* cancel = PQgetCancel(conn)) {
                char err[256];
                PQcancel(cancel, err, sizeof err);
                PQfreeCancel(cancel);
            }
            char* rest = nullptr;
            while (PQgetCopyData(conn, &rest, 0) > 0) PQfreemem(rest);
            while (PGresult* r = PQgetResult(conn)) PQclear(r);
        }
        if (conn) {
            // A result still arriving is cancelled rather than read to its end.
            if (sending) {
                if (PGcancel* cancel = PQgetCancel(conn)) {
                    char err[256];
                    PQcancel(cancel, err, sizeof err);
                    PQfreeCancel(cancel);
                }
                while (PGresult* r = PQgetResult(conn)) PQclear(r);
            }
            PQfinish(conn);
        }
#endif
    }

#ifdef ZELVAR_DATA_WITH_LIBPQ
    // COPY's text format: tab between values, \N for null, backslash escapes.
    void ParseCopyLine(const char* text, size_t n) {
        // A line break inside a value arrives escaped, so a raw one at the end can only be the
        // row's terminator.
        if (n > 0 && text[n - 1] == '\n') --n;
        size_t column = 0;
        // Prepares the text for the current column and marks it not null. Clearing keeps the
        // string's capacity, so later rows reuse the memory of earlier ones. The resize may move
        // the strings, which is why out is taken again after every tab.
        const auto field = [&]() -> std::string& {
            if (fields.size() <= column) {
                fields.resize(column + 1);
                nulls.resize(column + 1);
            }
            fields[column].clear();
            nulls[column] = 0;
            return fields[column];
        };
        std::string* out = &field();
        for (size_t i = 0; i < n; ++i) {
            const char c = text[i];
            if (c == '\t') {
                ++column;
                out = &field();
            } else if (c != '\\' || i + 1 >= n) {
                *out += c;
            } else {
                // The escape character is consumed here, so an escaped backslash cannot start
                // another escape. A lone backslash at the end of the line was kept as it is by the
                // branch above.
                const char e = text[++i];
                switch (e) {
                    case 'N':
                        nulls[column] = 1;
                        break;
                    case 'b':
                        *out += '\b';
                        break;
                    case 'f':
                        *out += '\f';
                        break;
                    case 'n':
                        *out += '\n';
                        break;
                    case 'r':
                        *out += '\r';
                        break;
                    case 't':
                        *out += '\t';
                        break;
                    case 'v':
                        *out += '\v';
                        break;
                    case 'x': {
                        int value = 0, digits = 0;
                        while (digits < 2 && i + 1 < n && std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
                            const char h = text[++i];
                            // Setting bit 0x20 turns an upper-case hex letter into lower case, so
                            // both cases work: \x4A gives 4, then 4 * 16 + 10 = 74, the letter J.
                            value = value * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                            ++digits;
                        }
                        *out += static_cast<char>(value);
                        break;
                    }
                    default:
                        // Up to three octal digits: \101 goes 1, 8, 65 and gives the letter A. Any
                        // other escaped character stands for itself, as the backslash does.
                        if (e >= '0' && e <= '7') {
                            int value = e - '0', digits = 1;
                            while (digits < 3 && i + 1 < n && text[i + 1] >= '0' && text[i + 1] <= '7') {
                                value = value * 8 + (text[++i] - '0');
                                ++digits;
                            }
                            *out += static_cast<char>(value);
                        } else {
                            *out += e;
                        }
                }
            }
        }
        // Cuts both vectors to this row's width, so that no value of a wider earlier row stays
        // readable.
        columns = int(column + 1);
        nulls.resize(column + 1);
        fields.resize(column + 1);
    }
#endif

    // The message is copied before throwing, since SQLite owns its text. An interrupt counts as
    // the user's stop only while a stop is requested; the progress handler set in the constructor
    // is what causes it.
    [[noreturn]] void SqliteFailure() const {
        const QString text = QString::fromUtf8(sqlite3_errmsg(db));
        if (sqlite3_errcode(db) == SQLITE_INTERRUPT && StopRequested())
            detail::ThrowDatabaseError(QStringLiteral("Consulta detenida por el usuario (%1)").arg(text));
        detail::ThrowDatabaseError(text);
    }
};

// An in-memory database belongs to the connection that created it, so a second connection would
// see an empty one. An empty name would likewise open a private temporary database.
bool NativeReader::Supports(const ConnectionParams& params) {
    if (params.DriverID == kDriverSQLite)
        return !params.Database.isEmpty() && params.Database != QLatin1String(":memory:") &&
               !params.Database.startsWith(QLatin1String("file:"));
#ifdef ZELVAR_DATA_WITH_LIBPQ
    if (params.DriverID == kDriverPostgreSQL) return true;
#endif
    return false;
}

NativeReader::NativeReader(const ConnectionParams& params, int sortThreads, int cacheKb)
    : m_impl(std::make_unique<Impl>()) {
    (void)kMemStatusOff;
    // If anything below throws, the already built m_impl is destroyed, and with it a connection
    // that is only half set up.
    Impl& d = *m_impl;
    d.driver = params.DriverID;
    if (!Supports(params))
        detail::ThrowDatabaseError(QStringLiteral("No se puede leer %1 directamente").arg(params.Describe()));
    if (params.DriverID == kDriverSQLite) {
        const QByteArray path = params.Database.toUtf8();
        // Read-only also means that a missing file is an error and is not created. NOMUTEX drops
        // SQLite's lock on the connection, which is why one reader must not be used by two threads
        // at once.
        if (sqlite3_open_v2(path.constData(), &d.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            const QString message =
                d.db ? QString::fromUtf8(sqlite3_errmsg(d.db)) : QStringLiteral("memoria insuficiente");
            detail::ThrowDatabaseError(QStringLiteral("No se pudo conectar a %1: %2").arg(params.Describe(), message));
        }
        // Waits up to 5 seconds for another connection's lock before a step fails as busy.
        sqlite3_busy_timeout(d.db, 5000);
        // A long sort or scan ends soon after the program's stop request, as a server's does.
        sqlite3_progress_handler(
            d.db, 20000, [](void*) { return StopRequested() ? 1 : 0; }, nullptr);
        RegisterExactSum(d.db);
        if (sortThreads > 1) {
            // This and the cache size are tuning only: their results are not checked, and a
            // refused setting leaves the connection usable with its default.
            const std::string pragma = "PRAGMA threads=" + std::to_string(sortThreads);
            sqlite3_exec(d.db, pragma.c_str(), nullptr, nullptr, nullptr);
        }
        if (cacheKb > 0) {
            // A negative cache_size is counted in KiB and a positive one in pages, so a cacheKb of
            // 2000 becomes -2000, about 2 MB whatever the page size.
            const std::string pragma = "PRAGMA cache_size=-" + std::to_string(cacheKb);
            sqlite3_exec(d.db, pragma.c_str(), nullptr, nullptr, nullptr);
        }
        return;
    }
#ifdef ZELVAR_DATA_WITH_LIBPQ
    const std::string host = params.Host.toStdString(), port = params.Port > 0 ? std::to_string(params.Port) : "",
                      dbname = params.Database.toStdString(), user = params.UserName.toStdString(),
                      password = params.Password.toStdString();
    // Parallel arrays, as libpq takes them: entry i of one belongs to entry i of the other.
    std::vector<const char*> keys, values;
    // A deque does not move its elements when it grows at the end. In a vector, short strings
    // would move with it and leave dangling pointers in keys and values.
    std::deque<std::string> held;  // keeps the texts in place while libpq reads them
    const auto add = [&](const char* key, std::string value) {
        // An empty setting is left out, so that libpq applies its own default, as for a port of 0.
        if (value.empty()) return;
        keys.push_back(key);
        values.push_back(held.emplace_back(std::move(value)).c_str());
    };
    add("host", host);
    add("port", port);
    add("dbname", dbname);
    add("user", user);
    add("password", password);
    // The key is copied into held as well, because its pointer must outlive this loop.
    for (auto& [key, value] : ServerConnectSettings(params)) add(held.emplace_back(key).c_str(), value);
    // Every text read from the server is decoded as UTF-8. It comes after the other settings
    // because libpq takes the last value of a repeated keyword.
    add("client_encoding", "UTF8");
    d.readTimeout = ReadTimeoutOf(params);
    // libpq finds the end of the list by a null key.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    d.conn = PQconnectdbParams(keys.data(), values.data(), 0);
    // A null connection means that libpq ran out of memory; a refused login still returns an
    // object, which holds the message and has to be closed.
    if (!d.conn || PQstatus(d.conn) != CONNECTION_OK) {
        const QString message = d.conn ? QString::fromUtf8(PQerrorMessage(d.conn)).trimmed() : QString();
        detail::ThrowDatabaseError(QStringLiteral("No se pudo conectar a %1: %2").arg(params.Describe(), message));
    }
    if (!params.Schema.isEmpty()) {
        const QByteArray schema = params.Schema.toUtf8();
        // Quoting keeps the schema's upper-case letters and spaces, which an unquoted name would
        // lose or break on. The returned text includes the quotes and is freed with PQfreemem.
        char* quoted = PQescapeIdentifier(d.conn, schema.constData(), size_t(schema.size()));
        const std::string set = std::string("SET search_path TO ") + (quoted ? quoted : "");
        PQfreemem(quoted);
        PGresult* r = PQexec(d.conn, set.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        // The message belongs to the connection, so it is still there after the result was
        // cleared.
        if (!ok) detail::ThrowDatabaseError(QString::fromUtf8(PQerrorMessage(d.conn)).trimmed());
    }
#endif
}

NativeReader::~NativeReader() = default;

// Collects one value for each place a parameter appears, in text order, so a name used twice is
// bound twice. On SQLite this only prepares, and the first Next starts the work; on PostgreSQL the
// query is already sent here, so its errors can be raised by this call.
void NativeReader::Execute(const QString& sql, const TParams& params) {
    Impl& d = *m_impl;
    const ParsedStatement ps = ParseStatement(sql);
    std::vector<QVariant> bound;
    for (const QString& name : ps.Occurrences) {
        const TParam* p = params.FindParam(name);
        bound.push_back(p ? detail::BindValue(*p, d.driver) : QVariant());
    }
    if (d.db) {
        if (d.stmt) sqlite3_finalize(d.stmt);
        d.stmt = nullptr;
        const QByteArray text = ps.Positional.toUtf8();
        if (sqlite3_prepare_v2(d.db, text.constData(), int(text.size()), &d.stmt, nullptr) != SQLITE_OK)
            d.SqliteFailure();
        for (size_t i = 0; i < bound.size(); ++i) {
            const QVariant& v = bound[i];
            // SQLite numbers its parameters from 1.
            const int at = int(i) + 1;
            int rc = SQLITE_OK;
            // Tested before the type, because a null QVariant can still carry a type such as Int
            // and would be bound as 0.
            if (v.isNull()) {
                rc = sqlite3_bind_null(d.stmt, at);
            } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong ||
                       v.typeId() == QMetaType::Bool) {
                rc = sqlite3_bind_int64(d.stmt, at, v.toLongLong());
            } else if (v.typeId() == QMetaType::Double) {
                rc = sqlite3_bind_double(d.stmt, at, v.toDouble());
            } else {
                const QByteArray utf8 = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite take its own copy, as utf8 is gone at the end of
                // this branch, long before the first step.
                rc = sqlite3_bind_text(d.stmt, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK) d.SqliteFailure();
        }
        d.columns = sqlite3_column_count(d.stmt);
        return;
    }
#ifdef ZELVAR_DATA_WITH_LIBPQ
    // COPY takes no parameters: each value goes in as a literal quoted by libpq for this
    // connection, which is as safe as a bound value.
    std::string text = "COPY (";
    {
        const std::string positional = ps.Positional.toStdString();
        size_t next = 0;
        char quote = 0;
        // Replaces each ? outside quotes with the next value. With O'Neil bound, WHERE a = ? AND b
        // = '?' becomes WHERE a = 'O''Neil' AND b = '?': the second mark is text and uses up no
        // value.
        for (const char c : positional) {
            if (quote) {
                // A doubled quote inside a literal closes it and opens it again at the next
                // character, so the scan is still inside quotes afterwards.
                if (c == quote) quote = 0;
                text += c;
            } else if (c == '\'' || c == '"') {
                quote = c;
                text += c;
            } else if (c == '?' && next < bound.size()) {
                const std::optional<std::string> value = TextOfBinding(bound[next++]);
                if (!value) {
                    // Written as the bare keyword, since a quoted one would be the four-letter
                    // text.
                    text += "NULL";
                    continue;
                }
                // Numbers are quoted too; PostgreSQL gives an untyped literal such as '5' its type
                // from the context.
                char* literal = PQescapeLiteral(d.conn, value->c_str(), value->size());
                if (!literal) detail::ThrowDatabaseError(QString::fromUtf8(PQerrorMessage(d.conn)).trimmed());
                text += literal;
                PQfreemem(literal);
            } else {
                text += c;
            }
        }
    }
    text += ") TO STDOUT";
    // The server answers once its sort is done: the wait is bounded from here.
    d.watch = std::make_unique<ServerWatch>(d.conn, d.readTimeout);
    PGresult* r = PQexec(d.conn, text.c_str());
    const bool started = PQresultStatus(r) == PGRES_COPY_OUT;
    QString failure;
    if (!started) {
        // The primary message is the bare sentence, without the severity prefix. It points into
        // the result, so it is copied before PQclear.
        const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        failure = QString::fromUtf8(primary ? primary : PQerrorMessage(d.conn)).trimmed();
    }
    PQclear(r);
    if (!started) {
        // Moving the watch into a local ends it on every way out, including the throws. ThrowIfCut
        // gets the first chance to raise its own error, and the server's message is raised if it
        // returns.
        const std::unique_ptr<ServerWatch> watch = std::move(d.watch);
        if (watch) watch->ThrowIfCut(failure);
        detail::ThrowDatabaseError(failure);
    }
    d.copying = true;
    d.columns = -1;
#endif
}

// The caller stops at the first false: stepping a finished SQLite statement again would start it
// over.
bool NativeReader::Next() {
    Impl& d = *m_impl;
    if (d.stmt) {
        const int rc = sqlite3_step(d.stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        d.SqliteFailure();
    }
#ifdef ZELVAR_DATA_WITH_LIBPQ
    if (d.line) {
        PQfreemem(d.line);
        d.line = nullptr;
    }
    if (d.copying) {
        // A positive result is the line's length, -1 the end of the rows and -2 an error. With 0
        // as last argument the call waits for data.
        const int n = PQgetCopyData(d.conn, &d.line, 0);
        if (n > 0) {
            d.ParseCopyLine(d.line, size_t(n));
            return true;
        }
        d.copying = false;
        QString failure;
        // The end of the lines is not yet success: a query that fails halfway reports it in the
        // results that follow. They are read until null, which also frees the connection for
        // another command, and the first failure is kept.
        while (PGresult* r = PQgetResult(d.conn)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK && failure.isEmpty()) {
                const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
                failure = QString::fromUtf8(primary ? primary : PQerrorMessage(d.conn)).trimmed();
            }
            PQclear(r);
        }
        // The copy itself broke and no result explained it, so the connection's own message is
        // used.
        if (n == -2 && failure.isEmpty()) failure = QString::fromUtf8(PQerrorMessage(d.conn)).trimmed();
        const std::unique_ptr<ServerWatch> watch = std::move(d.watch);
        if (!failure.isEmpty() && watch) watch->ThrowIfCut(failure);
        if (!failure.isEmpty()) detail::ThrowDatabaseError(failure);
        // No line came, so the width was never learned and is reported as 0.
        if (d.columns < 0) d.columns = 0;
        return false;
    }
    if (d.row) {
        PQclear(d.row);
        d.row = nullptr;
    }
    if (!d.sending) return false;
    PGresult* r = PQgetResult(d.conn);
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_TUPLES_OK;
    if (status == PGRES_SINGLE_TUPLE) {
        d.row = r;
        d.columns = PQnfields(r);
        return true;
    }
    QString failure;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        failure = QString::fromUtf8(primary ? primary : PQerrorMessage(d.conn)).trimmed();
    }
    if (r) {
        if (d.columns < 0) d.columns = PQnfields(r);
        PQclear(r);
    }
    while (PGresult* rest = PQgetResult(d.conn)) PQclear(rest);
    d.sending = false;
    const std::unique_ptr<ServerWatch> watch = std::move(d.watch);
    if (!failure.isEmpty() && watch) watch->ThrowIfCut(failure);
    if (!failure.isEmpty()) detail::ThrowDatabaseError(failure);
#endif
    return false;
}

int NativeReader::ColumnCount() const {
    // On a server the count is known after the first row; until then the -1 is shown as 0.
    return m_impl->columns < 0 ? 0 : m_impl->columns;
}

bool NativeReader::IsNull(int column) const {
    const Impl& d = *m_impl;
    if (d.stmt) return sqlite3_column_type(d.stmt, column) == SQLITE_NULL;
#ifdef ZELVAR_DATA_WITH_LIBPQ
    // A column beyond the row's width reads as null instead of reaching outside the vector.
    if (!d.fields.empty()) return size_t(column) >= d.nulls.size() || d.nulls[size_t(column)] != 0;
    if (d.row) return PQgetisnull(d.row, 0, column) != 0;
#endif
    return true;
}

bool NativeReader::IsNumber(int column) const {
    const Impl& d = *m_impl;
    if (d.stmt) {
        const int type = sqlite3_column_type(d.stmt, column);
        return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
    }
    // Server columns have declared types, so the text form of a value says nothing against its
    // being a number.
    return true;
}

// On SQLite, ask for the kind, IsNull or IsNumber before calling Text: reading a number as text
// may convert it in place, after which its reported type is undefined.
NativeReader::Kind NativeReader::KindOf(int column) const {
    const Impl& d = *m_impl;
    if (d.stmt) {
        switch (sqlite3_column_type(d.stmt, column)) {
            case SQLITE_NULL:
                return Kind::Null;
            case SQLITE_INTEGER:
                return Kind::Integer;
            case SQLITE_FLOAT:
                return Kind::Real;
            case SQLITE_TEXT:
                return Kind::Text;
            default:
                return Kind::Bytes;
        }
    }
    return IsNull(column) ? Kind::Null : Kind::Text;
}

int64_t NativeReader::Int(int column) const {
    const Impl& d = *m_impl;
    if (d.stmt) return sqlite3_column_int64(d.stmt, column);
    // A null has an empty text, so it reads as 0 here and in Real; IsNull tells it from a stored
    // 0.
    return ParseInt(Text(column));
}

double NativeReader::Real(int column) const {
    const Impl& d = *m_impl;
    if (d.stmt) return sqlite3_column_double(d.stmt, column);
    return ParseReal(Text(column));
}

std::string_view NativeReader::Text(int column) const {
    const Impl& d = *m_impl;
    if (d.stmt) {
        // The text is asked for before its length, because sqlite3_column_bytes then counts the
        // bytes of the UTF-8 form. The explicit length also keeps zero bytes inside a value.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(d.stmt, column));
        return text ? std::string_view(text, size_t(sqlite3_column_bytes(d.stmt, column))) : std::string_view();
    }
#ifdef ZELVAR_DATA_WITH_LIBPQ
    // The view points into fields, which the next parsed line overwrites.
    if (!d.fields.empty())
        return size_t(column) < d.fields.size() ? std::string_view(d.fields[size_t(column)]) : std::string_view();
    if (d.row) return std::string_view(PQgetvalue(d.row, 0, column), size_t(PQgetlength(d.row, 0, column)));
#endif
    return {};
}

namespace detail {

// Rebuilds the statement with numbered parameters for all rows: two rows for INSERT INTO t (a,b)
// VALUES (?, ?) give INSERT INTO t (a,b) VALUES ($1,$2),($3,$4). False leaves it to the caller to
// insert the rows another way.
bool PgInsertRows(QSqlDatabase& db, const QString& insertOneRow, const std::vector<std::vector<QVariant>>& rows) {
#ifdef ZELVAR_DATA_WITH_LIBPQ
    if (rows.empty() || !db.driver()) return rows.empty();
    const QVariant h = db.driver()->handle();
    // The handle's type is checked by name because the cast below goes through an untyped pointer
    // and would misread another driver's handle.
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0)) return false;
    PGconn* conn = *static_cast<PGconn* const*>(h.constData());
    const qsizetype values = insertOneRow.lastIndexOf(QLatin1String(" VALUES ("));
    const size_t width = rows.front().size();
    // One statement can carry at most 65535 parameters: with 10 columns, 6553 rows pass and 6554
    // are declined.
    if (!conn || values < 0 || width == 0 || rows.size() * width > 65535) return false;
    std::string text = insertOneRow.left(values).toStdString() + " VALUES ";
    std::vector<std::optional<std::string>> texts;
    texts.reserve(rows.size() * width);
    int n = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        // Rows of unequal width are declined while nothing has been sent yet.
        if (rows[r].size() != width) return false;
        text += r ? ",(" : "(";
        for (size_t c = 0; c < width; ++c) {
            text += c ? ",$" : "$";
            text += std::to_string(++n);
            texts.push_back(TextOfBinding(rows[r][c]));
        }
        text += ')';
    }
    std::vector<const char*> pointers;
    pointers.reserve(texts.size());
    // A null pointer is sent as SQL NULL, while an empty text stays an empty string. The pointers
    // refer into texts, which must not change until the call returns.
    for (const auto& t : texts) pointers.push_back(t ? t->c_str() : nullptr);
    // No parameter types are given, so the server takes them from the target columns; all values
    // go as text.
    PGresult* result = PQexecParams(conn, text.c_str(), n, nullptr, pointers.data(), nullptr, nullptr, 0);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    return ok;
#else
    (void)db;
    (void)insertOneRow;
    // Without the client library, only an empty list counts as done.
    return rows.empty();
#endif
}

}  // namespace detail

}  // namespace zelvar::data
