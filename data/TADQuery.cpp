/*
 * Collects rows appended to a query and writes them to the database later as inserts. While cached
 * updates are on, the record hooks keep a log of storage row numbers, not of values; ApplyUpdates
 * reads the values from storage and inserts the pending rows as one unit. After that CommitUpdates
 * drops the applied entries, whereas CancelUpdates takes the pending rows out of the dataset
 * again. The log must stay in step with the storage, so deleting a row renumbers the entries after
 * it, and closing or clearing empties it.
 */
#include "data/TADQuery.h"

#include "data/DataErrors.h"
#include "data/FieldValues.h"
#include "data/SDatabase.h"
#include "data/SqlExecution.h"

#include "data/NativeReader.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>

namespace zelvar::data {

namespace {

// An empty text is skipped, so a savepoint step that yields no SQL simply does nothing.
void RunControl(QSqlQuery& q, const QString& sql) {
    if (!sql.isEmpty() && !q.exec(sql)) detail::ThrowSqlError(q.lastError());
}

}  // namespace

// Refuses to switch off while entries are pending. Applied entries that were not yet committed do
// not prevent it.
void TADQuery::SetCachedUpdates(bool value) {
    if (value == m_cachedUpdates) return;
    if (!value && ChangeCount() > 0)
        detail::ThrowDatabaseError(QStringLiteral("%1: hay cambios en caché pendientes").arg(Name()));
    m_cachedUpdates = value;
}

// A table set explicitly wins. Otherwise the first FROM followed by an unquoted name decides:
// "select * from dbo.Items i" gives dbo.Items. It is a text search, not a parse of the statement.
QString TADQuery::UpdateTableName() const {
    if (!m_updateTable.isEmpty()) return m_updateTable;
    static const QRegularExpression re(QStringLiteral("\\bFROM\\s+([A-Za-z_][A-Za-z0-9_.$#]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(SQL().Text());
    return m.hasMatch() ? m.captured(1) : QString();
}

int TADQuery::ChangeCount() const {
    return static_cast<int>(
        std::count_if(m_changes.begin(), m_changes.end(), [](const Change& c) { return c.State == Status::Pending; }));
}

// Fills fieldIndexes in step with the question marks, and the callers must bind in that order.
// With a database-numbered ID, NAME and QTY, the text lists NAME and QTY and the indexes are 1 and
// 2.
QString TADQuery::InsertStatement(std::vector<int>& fieldIndexes) const {
    const QString table = UpdateTableName();
    if (table.isEmpty())
        detail::ThrowDatabaseError(
            QStringLiteral("%1: no hay una tabla donde grabar los registros en caché").arg(Name()));
    QStringList columns, marks;
    fieldIndexes.clear();
    for (int i = 0; i < Fields().Count(); ++i) {
        const TField& f = Fields()[i];
        if (!f.InUpdate()) continue;
        if (f.IsAutoIncrement() && !f.ClientAutoIncrement()) continue;  // numbered by the database
        columns.append(f.FieldName());
        marks.append(QStringLiteral("?"));
        fieldIndexes.push_back(i);
    }
    if (columns.isEmpty()) detail::ThrowDatabaseError(QStringLiteral("%1: no hay campos para grabar").arg(Name()));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// Returns the number of failed rows, with their messages in m_lastErrors; 0 means that the rows
// are stored and marked as applied. maxErrors only decides how long to go on after failures: -1
// tries every row, 0 stops at the first failure, 2 at the third.
int TADQuery::ApplyUpdates(int maxErrors) {
    m_lastErrors.clear();
    if (ChangeCount() == 0) return 0;
    CheckActive();
    // An open edit is posted first, so that its values take part in the batch.
    if (State() == TDataSetState::dsInsert || State() == TDataSetState::dsEdit) Post();
    SDatabase& db = CheckedConnection();
    const DriverKind kind = db.Kind();
    const Dialect& dialect = db.SqlDialect();
    std::vector<int> fieldIndexes;
    const QString sql = InsertStatement(fieldIndexes);
    // A savepoint per row lets the apply count every failure and still roll back as one.
    const QString rowSavepoint = QStringLiteral("zelvar_apply_row");
    // PostgreSQL, for one, refuses further statements in a transaction after a failure until it is
    // rolled back to a savepoint.
    const bool guardRows = dialect.SavepointPerRow;

    // A caller's transaction stays the caller's: the batch then runs under a savepoint.
    const bool ownTransaction = !db.InTransaction();
    // One statement for all the rows is atomic by itself and one round trip; when it fails,
    // the rows go again one by one below so that each failure is counted and told.
    if (ownTransaction && kind == DriverKind::PostgreSQL) {
        std::vector<std::vector<QVariant>> rows;
        for (const Change& change : m_changes) {
            if (change.State != Status::Pending) continue;
            std::vector<QVariant>& values = rows.emplace_back();
            for (int f : fieldIndexes) {
                // Passing through a TParam gives the value the field's type, so a null is bound
                // with that type too.
                TParam p;
                p.SetDataType(Fields()[f].DataType());
                p.SetValue(detail::ColumnValue(Storage()[f], Fields()[f].DataType(), change.Row));
                values.push_back(detail::BindValue(p, kind));
            }
        }
        // On success nothing is left to do and the row by row part is skipped. On failure the
        // entries are still pending for it.
        if (detail::PgInsertRows(db.SqlDatabase(), sql, rows)) {
            for (Change& change : m_changes) change.State = Status::Applied;
            return 0;
        }
    }
    QSqlQuery control(db.SqlDatabase());
    const QString batchSavepoint = QStringLiteral("zelvar_apply_batch");
    if (ownTransaction)
        db.StartTransaction();
    else
        RunControl(control, SavepointSql(kind, batchSavepoint));
    // Undoes only this batch: the whole transaction when it was started here, otherwise back to
    // the savepoint, leaving the caller's earlier work in place.
    auto undoBatch = [&] {
        if (ownTransaction)
            db.Rollback();
        else
            RunControl(control, UndoSavepointSql(kind, batchSavepoint));
    };
    int errors = 0;
    try {
        QSqlQuery insert(db.SqlDatabase());
        if (!insert.prepare(sql)) detail::ThrowSqlError(insert.lastError());
        for (const Change& change : m_changes) {
            if (change.State != Status::Pending) continue;
            int position = 0;
            for (int f : fieldIndexes) {
                TParam p;
                p.SetDataType(Fields()[f].DataType());
                p.SetValue(detail::ColumnValue(Storage()[f], Fields()[f].DataType(), change.Row));
                // The statement is prepared once, and each row overwrites every position, so no
                // value is left from the row before.
                insert.bindValue(position++, detail::BindValue(p, kind));
            }
            if (guardRows) RunControl(control, SavepointSql(kind, rowSavepoint));
            if (insert.exec()) {
                if (guardRows) RunControl(control, ReleaseSavepointSql(kind, rowSavepoint));
                continue;
            }
            ++errors;
            m_lastErrors.push_back(detail::SqlErrorText(insert.lastError()));
            if (guardRows) RunControl(control, UndoSavepointSql(kind, rowSavepoint));
            if (maxErrors >= 0 && errors > maxErrors) break;
        }
        // One failure undoes the rows that went in as well, even within maxErrors: with 10 rows
        // and 1 refused, the result is 1 and none is stored. The entries stay pending for another
        // try.
        if (errors > 0) {
            undoBatch();
            return errors;
        }
        if (ownTransaction) db.Commit();
    } catch (...) {
        try {
            undoBatch();
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
    // Marked only now, after the commit, so that an exception before this point leaves the entries
    // pending.
    for (Change& change : m_changes) change.State = Status::Applied;
    return 0;
}

// Forgets the applied entries; the rows stay in the dataset and pending entries stay in the log.
void TADQuery::CommitUpdates() {
    m_changes.erase(
        std::remove_if(m_changes.begin(), m_changes.end(), [](const Change& c) { return c.State == Status::Applied; }),
        m_changes.end());
}

void TADQuery::CancelUpdates() {
    // A closed dataset has no rows to take out, so clearing the log is enough.
    if (!Active()) {
        m_changes.clear();
        return;
    }
    Cancel();
    std::vector<size_t> rows;
    for (const Change& c : m_changes)
        if (c.State == Status::Pending) rows.push_back(c.Row);
    // Highest row first, since a deletion moves later rows down: removing 3 before 7 would turn 7
    // into 6, while removing 7 first leaves 3 where it was.
    std::sort(rows.rbegin(), rows.rend());
    const std::vector<Change> kept = [&] {
        std::vector<Change> k;
        for (const Change& c : m_changes)
            if (c.State != Status::Pending) k.push_back(c);
        return k;
    }();
    m_changes.clear();  // deleting below must not touch the log
    const bool cached = m_cachedUpdates;
    // With caching on, RecordDeleting would look for these rows in the emptied log and raise an
    // error.
    m_cachedUpdates = false;
    for (size_t row : rows) {
        First();
        // Delete works on the cursor, so the records, numbered from 1, are walked until the cursor
        // stands on the wanted storage row.
        for (int i = 1; i <= RecordCount(); ++i) {
            SetRecNo(i);
            if (StorageRowOfCursor() == row) {
                Delete();
                break;
            }
        }
    }
    m_cachedUpdates = cached;
    m_changes = kept;
}

// Changes not yet applied are dropped without an error, so apply them before closing.
void TADQuery::DoClose() {
    m_changes.clear();
}

void TADQuery::RecordAppended(size_t storageRow) {
    if (m_cachedUpdates) m_changes.push_back({storageRow, Status::Pending});
}

// A pending row needs no second entry when edited, as ApplyUpdates reads its values from storage
// at that time. A row that is not in the log came from the database and cannot be edited in this
// mode.
void TADQuery::RecordModified(size_t storageRow) {
    if (!m_cachedUpdates) return;
    const bool logged =
        std::any_of(m_changes.begin(), m_changes.end(), [&](const Change& c) { return c.Row == storageRow; });
    if (!logged)
        detail::ThrowDatabaseError(
            QStringLiteral("%1: los cambios en caché solo graban registros agregados").arg(Name()));
}

void TADQuery::RecordDeleting(size_t storageRow) {
    if (!m_cachedUpdates) return;
    const auto it =
        std::find_if(m_changes.begin(), m_changes.end(), [&](const Change& c) { return c.Row == storageRow; });
    if (it == m_changes.end())
        detail::ThrowDatabaseError(
            QStringLiteral("%1: los cambios en caché solo graban registros agregados").arg(Name()));
    // A pending row deleted here is simply not inserted later.
    m_changes.erase(it);
    // Rows after the deleted one move down by one: entries 4, 6 and 9 become 4 and 8 when row 6
    // goes.
    for (Change& c : m_changes)
        if (c.Row > storageRow) --c.Row;
}

// The logged row numbers point to nothing once the storage is empty.
void TADQuery::StorageCleared() {
    m_changes.clear();
}

}  // namespace zelvar::data
