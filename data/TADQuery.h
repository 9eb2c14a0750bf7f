#pragma once
// The cached query: with CachedUpdates on, appended records are kept in a change log and
// written by ApplyUpdates with generated INSERTs into the statement's table.
#include "data/SQuery.h"

#include <QString>
#include <vector>

namespace zelvar::data {

class TADQuery : public SQuery {
public:
    explicit TADQuery(QString name = {}) : SQuery(std::move(name)) {}

    bool CachedUpdates() const { return m_cachedUpdates; }
    void SetCachedUpdates(bool value);  // EDatabaseError while changes are pending

    // The table written; by default the first table after FROM in the statement.
    QString UpdateTableName() const;
    void SetUpdateTableName(const QString& table) { m_updateTable = table; }

    // Records appended and not yet applied.
    int ChangeCount() const;

    // Writes the pending records in one transaction, all or nothing. Returns the number
    // of records that failed (0 when all went in). On any failure the transaction is
    // rolled back, every record stays pending, and the next apply writes each of them
    // once. maxErrors < 0: no limit; otherwise the apply stops after more than maxErrors
    // failures. Applied records leave the pending count; CommitUpdates forgets them.
    int ApplyUpdates(int maxErrors = -1);
    // Forgets applied records; pending ones are kept.
    void CommitUpdates();
    // Drops every pending record from the log and the dataset.
    void CancelUpdates();
    // Message of each failed record of the last apply, in order.
    const std::vector<QString>& LastApplyErrors() const { return m_lastErrors; }

protected:
    void DoClose() override;
    void RecordAppended(size_t storageRow) override;
    void RecordModified(size_t storageRow) override;
    void RecordDeleting(size_t storageRow) override;
    void StorageCleared() override;

private:
    enum class Status : uint8_t { Pending, Applied };
    struct Change {
        size_t Row;
        Status State;
    };
    QString InsertStatement(std::vector<int>& fieldIndexes) const;

    bool m_cachedUpdates = false;
    QString m_updateTable;
    std::vector<Change> m_changes;
    std::vector<QString> m_lastErrors;
};

}  // namespace zelvar::data
