/*
 * Collects rows as COPY text and sends each buffer as a complete COPY over the libpq connection
 * that Qt already holds, so the rows join whatever transaction is open there. The owner calls Add,
 * then Flush when Full() says so and once more at the end: destruction sends nothing.
 */
#include "db/PgCopy.h"

#include "util/Exceptions.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>

#ifdef ZELVAR_DB_WITH_LIBPQ
#include <libpq-fe.h>
#endif

namespace zelvar::db {

namespace {

// COPY's text format: tab between values, \N for NULL, backslash escapes.
void AppendEscaped(QByteArray& out, const QByteArray& utf8) {
    // Bytes of a multi-byte UTF-8 character never equal these ASCII codes. An unescaped tab would
    // start a new column, a newline a new row.
    for (char c : utf8) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
}

void AppendValue(QByteArray& out, const QVariant& value) {
    if (value.isNull()) {
        // Not escaped, unlike text: a string that really holds \N goes out as \\N and stays text.
        out += "\\N";
        return;
    }
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            out += QByteArray::number(value.toLongLong());
            break;
        case QMetaType::QByteArray:
            // Two backslashes and an x in the stream; COPY reduces them to \x, the hex form of
            // bytea. Bytes 01 FF go out as \\x01ff.
            out += "\\\\x";
            out += value.toByteArray().toHex();
            break;
        case QMetaType::QDate:
            out += value.toDate().toString(Qt::ISODate).toLatin1();
            break;
        case QMetaType::QDateTime:
            out += value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
            break;
        default:
            AppendEscaped(out, value.toString().toUtf8());
    }
}

}  // namespace

PgCopy::PgCopy(void* connection, QString table, QByteArray statement)
    : m_connection(connection), m_table(std::move(table)), m_statement(std::move(statement)) {
    // Full() turns true only after a row has crossed the limit, hence the spare room.
    m_buffer.reserve(kChunkBytes + 4096);
}

PgCopy* PgCopy::Open(QSqlDatabase& db, const QString& table, const QStringList& columns) {
#ifdef ZELVAR_DB_WITH_LIBPQ
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt names the type after libpq's struct.
    if (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0) return nullptr;
    // The variant stores the pointer itself, so data() is a pointer to a PGconn pointer. The
    // connection remains Qt's and is not closed here.
    PGconn* connection = *static_cast<PGconn* const*>(handle.data());
    if (connection == nullptr) return nullptr;
    const QByteArray statement =
        QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QStringLiteral(", "))).toUtf8();
    return new PgCopy(connection, table, statement);
#else
    Q_UNUSED(db);
    Q_UNUSED(table);
    Q_UNUSED(columns);
    return nullptr;
#endif
}

// Values must follow the column order given to Open; a wrong count shows only when the server
// reads the batch.
void PgCopy::Add(std::span<const QVariant> row) {
    bool first = true;
    for (const QVariant& value : row) {
        if (!first) m_buffer += '\t';
        first = false;
        AppendValue(m_buffer, value);
    }
    m_buffer += '\n';
}

void PgCopy::Flush() {
    if (m_buffer.isEmpty()) return;
#ifdef ZELVAR_DB_WITH_LIBPQ
    PGconn* connection = static_cast<PGconn*>(m_connection);
    const auto fail = [&](const char* message) {
        // Dropped first, so a later Flush does not resend the failed batch.
        m_buffer.clear();
        throw util::EDatabaseError(
            QStringLiteral("Error al insertar en %1: %2").arg(m_table, QString::fromUtf8(message).trimmed()));
    };

    PGresult* started = PQexec(connection, m_statement.constData());
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    // Copied because PQclear frees the text.
    const QByteArray startError = PQresultErrorMessage(started);
    PQclear(started);
    if (!copying) fail(startError.constData());

    const bool sent = PQputCopyData(connection, m_buffer.constData(), int(m_buffer.size())) == 1;
    // A non-null message makes the server abort the COPY instead of keeping part of it.
    PQputCopyEnd(connection, sent ? nullptr : "envío interrumpido");
    QByteArray error = sent ? QByteArray() : QByteArray(PQerrorMessage(connection));
    // Must be read until null, or the connection stays busy for Qt's next query. Rejected values
    // surface here; the first error is kept.
    while (PGresult* result = PQgetResult(connection)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && error.isEmpty()) error = PQresultErrorMessage(result);
        PQclear(result);
    }
    if (!error.isEmpty()) fail(error.constData());
#endif
    m_buffer.clear();
}

}  // namespace zelvar::db
