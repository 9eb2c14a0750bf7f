#include "db/BulkInsert.h"

#include "library/util/Exceptions.h"

#include <QSqlError>

#include <algorithm>

namespace zelvar::db {

namespace {

// SQL Server takes at most 2100 parameters a statement; Oracle has no
// multi-row VALUES.
int RowsPerStatement(const QString& kind, int columns)
{
    if (kind == QLatin1String("ORA")) return 1;
    const int parameterBudget = kind == QLatin1String("MSSQL") ? 2000 : 4000;
    return std::max(1, parameterBudget / std::max(1, columns));
}

}  // namespace

BulkInsert::BulkInsert(QSqlDatabase& db, const QString& driverKind, QString table, QStringList columns)
    : m_db(db),
      m_table(std::move(table)),
      m_columns(std::move(columns)),
      m_rowsPerStatement(RowsPerStatement(driverKind.toUpper(), int(m_columns.size()))),
      m_batch(db)
{
    m_pending.reserve(m_rowsPerStatement * m_columns.size());
}

QString BulkInsert::StatementText(int rows) const
{
    QString row = QStringLiteral("(?");
    for (qsizetype c = 1; c < m_columns.size(); ++c) row += QStringLiteral(", ?");
    row += QLatin1Char(')');

    QString text = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(m_table, m_columns.join(QStringLiteral(", ")));
    text.reserve(text.size() + rows * (row.size() + 2));
    for (int r = 0; r < rows; ++r) {
        if (r > 0) text += QStringLiteral(", ");
        text += row;
    }
    return text;
}

void BulkInsert::Execute(QSqlQuery& query, int rows)
{
    for (qsizetype i = 0; i < m_pending.size(); ++i) query.bindValue(int(i), m_pending.at(i));
    if (!query.exec())
        throw util::EDatabaseError(
            QStringLiteral("Error al insertar en %1: %2").arg(m_table, query.lastError().text()));
    m_written += rows;
    m_pending.clear();
}

void BulkInsert::Add(std::initializer_list<QVariant> row)
{
    Q_ASSERT(qsizetype(row.size()) == m_columns.size());
    for (const QVariant& value : row) m_pending.append(value);
    if (m_pending.size() < m_rowsPerStatement * m_columns.size()) return;
    if (!m_batchPrepared) {
        if (!m_batch.prepare(StatementText(m_rowsPerStatement)))
            throw util::EDatabaseError(
                QStringLiteral("Error al preparar la carga de %1: %2").arg(m_table, m_batch.lastError().text()));
        m_batchPrepared = true;
    }
    Execute(m_batch, m_rowsPerStatement);
}

void BulkInsert::Finish()
{
    if (m_pending.isEmpty()) return;
    const int rows = int(m_pending.size() / m_columns.size());
    QSqlQuery rest(m_db);
    if (!rest.prepare(StatementText(rows)))
        throw util::EDatabaseError(
            QStringLiteral("Error al preparar la carga de %1: %2").arg(m_table, rest.lastError().text()));
    Execute(rest, rows);
}

}  // namespace zelvar::db
