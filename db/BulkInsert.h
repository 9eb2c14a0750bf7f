#pragma once
// Fast loading of many rows: one prepared multi-row INSERT bound again for
// every batch. Runs inside the caller's transaction.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>

namespace zelvar::db {

class BulkInsert {
public:
    BulkInsert(QSqlDatabase& db, const QString& driverKind, QString table, QStringList columns);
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

    QSqlDatabase& m_db;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerStatement;
    QSqlQuery m_batch;
    bool m_batchPrepared = false;
    QVariantList m_pending;
    qint64 m_written = 0;
};

}  // namespace zelvar::db
