#pragma once
// Fast loading of many rows inside the caller's transaction. On SQLite one
// prepared single-row INSERT runs through the connection's own sqlite3 handle,
// which skips Qt's per-value bookkeeping; PostgreSQL gets COPY (PgCopy.h);
// elsewhere one prepared multi-row INSERT is bound again for every batch.
#include "data/DriverKind.h"
#include "db/PgCopy.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

struct sqlite3_stmt;

namespace zelvar::db {

class BulkInsert {
public:
    // Columns named in `omit` are left out of the statement, and their values out of every
    // row added: the same rows fit a table that lacks them.
    BulkInsert(QSqlDatabase& db, data::DriverKind kind, QString table, QStringList columns,
               const QStringList& omit = {});
    ~BulkInsert();
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;

    // One row, the values in the order of the columns; a null QVariant is NULL.
    void Add(std::initializer_list<QVariant> row);
    // Writes the rows still pending. Throws zelvar::util::EDatabaseError.
    void Finish();
    qint64 RowsWritten() const { return m_written; }

private:
    QString StatementText(int rows) const;
    void Execute(QSqlQuery& query, int rows);
    void AddRow(std::span<const QVariant> row);
    void AddNative(std::span<const QVariant> row);

    QSqlDatabase& m_db;
    QString m_table;
    QStringList m_columns;
    std::vector<char> m_keep;  // per column given; empty when none is omitted
    QVariantList m_kept;
    int m_rowsPerStatement;
    QSqlQuery m_batch;
    bool m_batchPrepared = false;
    QVariantList m_pending;
    qint64 m_written = 0;
    sqlite3_stmt* m_native = nullptr;
    std::unique_ptr<PgCopy> m_copy;
    qint64 m_copyRows = 0;
};

}  // namespace zelvar::db
