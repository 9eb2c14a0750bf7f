#pragma once
// The dataset framework shared by SQuery, TADQuery and SClientDataSet: fields over
// column storage, a cursor, client-side filter, Locate, and appending/editing records.
// The rows fetched are held in memory; a dataset may open on the first rows of its result
// and fetch the rest as they are needed (FetchMore): whatever needs the whole result
// (RecordCount, Last, Locate, a record number not fetched yet) fetches it first. RecNo and
// RecordCount honour the filter.
#include "data/DataPacket.h"
#include "data/FieldTypes.h"
#include "data/TField.h"
#include "data/TFieldDef.h"
#include "util/Variant.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zelvar::data {

class FilterExpression;

class TDataSet {
public:
    explicit TDataSet(QString name = {});
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }

    // Structure. Definitions given before opening are persistent fields: opening keeps
    // their type, size, label and flags and converts the result's values to them; a
    // persistent field missing from the result raises "Field 'X' not found".
    TFieldDefs& FieldDefs() { return m_fieldDefs; }
    const TFieldDefs& FieldDefs() const { return m_fieldDefs; }
    TFields& Fields() { return m_fields; }
    const TFields& Fields() const { return m_fields; }
    TField& FieldByName(const QString& name) const;  // EDatabaseError "Field 'X' not found"
    TField* FindField(const QString& name) const;
    int FieldCount() const { return m_fields.Count(); }

    // State.
    bool Active() const { return m_state != TDataSetState::dsInactive; }
    void SetActive(bool active);
    void Open();
    void Close();
    TDataSetState State() const { return m_state; }

    // Navigation over the visible (filtered) records.
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    int RecordCount() const;  // fetches the rest of the result first
    bool IsEmpty() const;

    // Fetching. AllFetched is false while rows of the result are still to be fetched;
    // FetchMore fetches at most maxRows of them and returns how many became visible,
    // FetchAll fetches the rest. A failure closes the dataset and raises.
    bool AllFetched() const { return !Active() || !HasMoreToFetch(); }
    int FetchMore(int maxRows);
    void FetchAll();
    // The visible records fetched so far, fetching nothing.
    int FetchedCount() const;
    int RecNo() const;         // 1-based; 0 when empty
    void SetRecNo(int recNo);  // 1-based; out of range raises EDatabaseError

    // Exact match of every key (names separated by ";") with variant equality; moves to
    // the first visible record found and returns true, or stays and returns false.
    bool Locate(const QString& keyFields, const std::vector<util::Variant>& keyValues);
    bool Locate(const QString& keyField, const util::Variant& keyValue);

    // Client-side filter: comparisons (= <> < > <= >=) of fields with numbers, quoted
    // texts or other fields, IS [NOT] NULL, AND, OR, NOT and parentheses. A filter that
    // cannot be read raises EDatabaseError naming it when it is applied.
    const QString& Filter() const { return m_filterText; }
    void SetFilter(const QString& filter);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool filtered);

    // Editing.
    void Append();
    void Insert() { Append(); }
    void Edit();
    void Post();  // required fields without a value raise "Field 'X' must have a value"
    void Cancel();
    void Delete();
    void EmptyDataSet();

    // Cells of visible records by position, for grids; the cursor does not move.
    util::Variant CellValue(int recordIndex, int fieldIndex) const;  // 0-based
    QString CellText(int recordIndex, int fieldIndex) const;
    // The text of a stored value its field's type could not hold (read as null above);
    // null for any other cell.
    const QString* CellInvalidText(int recordIndex, int fieldIndex) const;
    // The text of a cell as Column::InternedAt gives it: the same address for the same text
    // of a field, valid while the dataset is unchanged; null when not interned.
    const QString* CellInterned(int recordIndex, int fieldIndex) const;
    // Whether any stored value of the field is one its type could not hold.
    bool HasInvalidValues(int fieldIndex) const;

    // The content as a packet (all stored records, the filter not applied).
    DataPacket Packet() const;

    // Event handlers, one of each; the owner assigns them.
    std::function<void(TDataSet&)> BeforeOpen;
    std::function<void(TDataSet&)> AfterOpen;
    std::function<void(TDataSet&)> BeforeClose;
    std::function<void(TDataSet&)> AfterClose;
    std::function<void(TDataSet&)> AfterPost;
    std::function<void(TDataSet&)> AfterScroll;
    // Any number of observers (grid models); returns an id for Unsubscribe.
    int Subscribe(std::function<void(TDataSet&, TDataSetEvent)> observer);
    void Unsubscribe(int id);

protected:
    // Fills the dataset on Open: call Attach with the result.
    virtual void DoOpen() = 0;
    virtual void DoClose() {}
    // Paged results: whether rows are still to be fetched, and fetching up to maxRows of
    // them with AttachMore.
    virtual bool HasMoreToFetch() const { return false; }
    virtual void DoFetchMore(int /*maxRows*/) {}
    // Hooks for change logs.
    virtual void RecordAppended(size_t /*storageRow*/) {}
    virtual void RecordModified(size_t /*storageRow*/) {}
    virtual void RecordDeleting(size_t /*storageRow*/) {}
    virtual void StorageCleared() {}

    // Takes over a result, applying the persistent fields.
    void Attach(DataPacket&& packet);
    // Adds the rows of a further packet of the same result at the end.
    void AttachMore(DataPacket&& packet);
    // Opens with an empty result shaped by the field definitions.
    void AttachEmpty(const TFieldDefs& defs);
    // Hands the stored rows out and closes the dataset (providers).
    DataPacket Detach();
    RowSet& Storage() { return m_rows; }
    const RowSet& Storage() const { return m_rows; }
    size_t StorageRowOfCursor() const;  // raises when there is no current record
    void CheckActive() const;
    void Notify(TDataSetEvent event);

private:
    friend class TField;
    struct EditBuffer;

    void BuildFields(const TFieldDefs& defs);
    void ApplyFilter();  // compiles the filter against the open fields
    void RebuildVisible();
    // Fetches until the visible index is fetched or nothing is left; false when it is not there.
    bool FetchTo(size_t visibleIndex);
    size_t VisibleCount() const;
    size_t StorageRowOf(size_t visibleIndex) const;
    void SetCursor(size_t visibleIndex);
    void Moved();
    void CheckBrowse();                  // posts a pending edit before moving
    bool CurrentRow(size_t& row) const;  // false when there is no current record
    const util::Variant* PendingValue(int field) const;
    void SetPendingValue(int field, util::Variant value);
    std::vector<TFieldDef> OpenDefs() const;

    QString m_name;
    TFieldDefs m_fieldDefs;
    TFields m_fields;
    RowSet m_rows;
    TDataSetState m_state = TDataSetState::dsInactive;
    size_t m_cursor = 0;  // index among visible records
    bool m_eof = true;
    bool m_bof = true;
    QString m_filterText;
    bool m_filtered = false;
    std::unique_ptr<FilterExpression> m_filter;
    std::vector<uint32_t> m_visible;  // storage rows that pass the filter, when m_filter is set
    std::unique_ptr<EditBuffer> m_edit;
    std::vector<int64_t> m_nextAutoInc;  // per field, client numbering
    std::map<int, std::function<void(TDataSet&, TDataSetEvent)>> m_observers;
    int m_nextObserverId = 1;
};

}  // namespace zelvar::data
