#pragma once
// Bulk rows for PostgreSQL through COPY ... FROM STDIN on the connection's own
// libpq handle: a million rows go in seconds instead of minutes of INSERTs.
#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <span>

#include <initializer_list>

namespace zelvar::db {

class PgCopy {
public:
    // Null when the connection has no libpq handle (or the library was built without libpq).
    static PgCopy* Open(QSqlDatabase& db, const QString& table, const QStringList& columns);
    ~PgCopy() = default;

    void Add(std::span<const QVariant> row);
    // Sends the buffered rows as one COPY. Throws zelvar::util::EDatabaseError.
    void Flush();
    bool Full() const { return m_buffer.size() >= kChunkBytes; }

private:
    PgCopy(void* connection, QString table, QByteArray statement);

    static constexpr qsizetype kChunkBytes = 4 << 20;
    void* m_connection;
    QString m_table;
    QByteArray m_statement;
    QByteArray m_buffer;
};

}  // namespace zelvar::db
