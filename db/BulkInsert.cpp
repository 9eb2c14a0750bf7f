/*
 * Loads rows into one table by one of three routes, chosen in the constructor and kept for the
 * object's life: a native sqlite3 statement, a PostgreSQL COPY, or a multi-row INSERT through
 * QSqlQuery. Add drops the omitted values and passes the row to AddRow, which sends it down the
 * chosen route. The native route writes each row at once, while the other two hold rows back until
 * a batch is full. Finish must therefore follow the last Add, because the destructor writes
 * nothing.
 */
#include "db/BulkInsert.h"

#include "util/Exceptions.h"

#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

#include <algorithm>

namespace zelvar::db {

namespace {

// Divides the dialect's parameter budget by the column count, rounding down: a budget of 100 with
// 7 columns gives 14 rows, 98 parameters. Both max calls matter: the inner one prevents division
// by zero, the outer one keeps a table wider than the budget at one row.
int RowsPerStatement(data::DriverKind kind, int columns) {
    const data::Dialect& dialect = data::DialectOf(kind);
    if (!dialect.MultiRowValues) return 1;
    return std::max(1, dialect.ParameterBudget / std::max(1, columns));
}

// Yields null when the driver's handle is of another type, and the constructor then falls back to
// the multi-row INSERT. The type name has to be checked before the cast, since the variant's data
// is read as a raw pointer.
sqlite3* SqliteHandle(QSqlDatabase& db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

int BindNative(sqlite3_stmt* statement, int index, const QVariant& value) {
    if (value.isNull()) return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            return sqlite3_bind_int64(statement, index, value.toLongLong());
        case QMetaType::Double:
            return sqlite3_bind_double(statement, index, value.toDouble());
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; the local buffer is
            // gone before the statement is stepped. The text branch relies on the same copy.
            return sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
        default: {
            const QString text = value.toString();
            // The length is in bytes, not characters: a text of 5 UTF-16 units passes 10.
            return sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * sizeof(char16_t)),
                                       SQLITE_TRANSIENT);
        }
    }
}

}  // namespace

namespace {

QStringList Without(const QStringList& columns, const QStringList& omit) {
    QStringList kept;
    for (const QString& column : columns)
        if (!omit.contains(column, Qt::CaseInsensitive)) kept.append(column);
    return kept;
}

}  // namespace

// The row count is computed from m_columns after the omission, which works because m_columns is
// declared before m_rowsPerStatement.
BulkInsert::BulkInsert(QSqlDatabase& db, data::DriverKind kind, QString table, QStringList columns,
                       const QStringList& omit)
    : m_db(db),
      m_table(std::move(table)),
      m_columns(Without(columns, omit)),
      m_rowsPerStatement(RowsPerStatement(kind, int(m_columns.size()))),
      m_batch(db) {
    // Flags follow the columns as given, not as kept: columns A, B, C with B omitted give 1, 0, 1.
    // The list stays empty when nothing was omitted, and Add takes that as its shortcut.
    if (m_columns.size() != columns.size())
        for (const QString& column : columns) m_keep.push_back(omit.contains(column, Qt::CaseInsensitive) ? 0 : 1);
    if (kind == data::DriverKind::SQLite) {
        if (sqlite3* handle = SqliteHandle(db)) {
            const QByteArray text = StatementText(1).toUtf8();
            if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &m_native, nullptr) != SQLITE_OK)
                throw util::EDatabaseError(QStringLiteral("Error al preparar la carga de %1: %2")
                                               .arg(m_table, QString::fromUtf8(sqlite3_errmsg(handle))));
            return;
        }
    }
    if (kind == data::DriverKind::PostgreSQL) {
        m_copy.reset(PgCopy::Open(db, m_table, m_columns));
        if (m_copy) return;
    }
    m_pending.reserve(m_rowsPerStatement * m_columns.size());
}

BulkInsert::~BulkInsert() {
    if (m_native != nullptr) sqlite3_finalize(m_native);
}

void BulkInsert::AddNative(std::span<const QVariant> row) {
    int index = 0;
    for (const QVariant& value : row) {
        // SQLite numbers parameters from 1, hence the increment before use.
        if (BindNative(m_native, ++index, value) != SQLITE_OK)
            throw util::EDatabaseError(
                QStringLiteral("Error al insertar en %1: %2")
                    .arg(m_table, QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_native)))));
    }
    const int status = sqlite3_step(m_native);
    // The reset comes before the status check so that the statement can be bound again whether or
    // not the step succeeded.
    sqlite3_reset(m_native);
    if (status != SQLITE_DONE)
        throw util::EDatabaseError(QStringLiteral("Error al insertar en %1: %2")
                                       .arg(m_table, QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_native)))));
    ++m_written;
}

// Two columns and three rows end in "(?, ?), (?, ?), (?, ?)". Table and column names go in as
// given, without quoting.
QString BulkInsert::StatementText(int rows) const {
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

void BulkInsert::Execute(QSqlQuery& query, int rows) {
    // Pending values lie row after row, the same order as the placeholders, so one running
    // position binds them all.
    for (qsizetype i = 0; i < m_pending.size(); ++i) query.bindValue(int(i), m_pending.at(i));
    if (!query.exec())
        throw util::EDatabaseError(
            QStringLiteral("Error al insertar en %1: %2").arg(m_table, query.lastError().text()));
    m_written += rows;
    m_pending.clear();
}

void BulkInsert::Add(std::initializer_list<QVariant> row) {
    if (m_keep.empty()) {
        AddRow(std::span<const QVariant>(row.begin(), row.size()));
        return;
    }
    Q_ASSERT(row.size() == m_keep.size());
    m_kept.clear();
    size_t c = 0;
    for (const QVariant& value : row)
        if (m_keep[c++]) m_kept.append(value);
    AddRow(std::span<const QVariant>(m_kept.constData(), size_t(m_kept.size())));
}

void BulkInsert::AddRow(std::span<const QVariant> row) {
    Q_ASSERT(qsizetype(row.size()) == m_columns.size());
    if (m_native != nullptr) {
        AddNative(row);
        return;
    }
    if (m_copy) {
        m_copy->Add(row);
        ++m_copyRows;
        if (m_copy->Full()) {
            m_copy->Flush();
            m_written += m_copyRows;
            m_copyRows = 0;
        }
        return;
    }
    for (const QVariant& value : row) m_pending.append(value);
    // Counts values, not rows: with 3 columns and 100 rows per statement the batch runs at 300
    // values.
    if (m_pending.size() < m_rowsPerStatement * m_columns.size()) return;
    if (!m_batchPrepared) {
        if (!m_batch.prepare(StatementText(m_rowsPerStatement)))
            throw util::EDatabaseError(
                QStringLiteral("Error al preparar la carga de %1: %2").arg(m_table, m_batch.lastError().text()));
        m_batchPrepared = true;
    }
    Execute(m_batch, m_rowsPerStatement);
}

void BulkInsert::Finish() {
    if (m_copy) {
        m_copy->Flush();
        m_written += m_copyRows;
        m_copyRows = 0;
        return;
    }
    if (m_pending.isEmpty()) return;
    // The prepared batch has a fixed number of placeholders, so a shorter remainder needs its own
    // statement. After 250 rows of 3 columns in batches of 100, 150 values remain, giving 50 rows.
    const int rows = int(m_pending.size() / m_columns.size());
    QSqlQuery rest(m_db);
    if (!rest.prepare(StatementText(rows)))
        throw util::EDatabaseError(
            QStringLiteral("Error al preparar la carga de %1: %2").arg(m_table, rest.lastError().text()));
    Execute(rest, rows);
}

}  // namespace zelvar::db
