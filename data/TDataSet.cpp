/*
 * Keeps a result in column storage and offers it as records with a cursor, a filter, an edit
 * buffer and change notices. Open calls DoOpen, which has to leave the dataset active, as Attach
 * does; further rows come through FetchMore, DoFetchMore and AttachMore. Cursor positions are
 * visible indexes: with a filter, m_visible maps them to storage rows, and without one the two are
 * the same. Edits collect in an EditBuffer and reach the columns in Post, and moving the cursor
 * posts an open edit first. After a change the hooks for derived classes run before the observers
 * are notified.
 */
#include "data/TDataSet.h"

#include "data/DataErrors.h"
#include "data/FieldValues.h"
#include "data/FilterExpression.h"

#include <algorithm>

namespace zelvar::data {

using util::Variant;

// Values holds the whole record, one slot per field, while Assigned marks the slots set since the
// edit began. Row has a meaning only when Inserting is false.
struct TDataSet::EditBuffer {
    bool Inserting = false;
    size_t Row = 0;  // storage row being edited
    std::vector<Variant> Values;
    std::vector<bool> Assigned;
};

TDataSet::TDataSet(QString name) : m_name(std::move(name)) {}

TDataSet::~TDataSet() = default;

TField& TDataSet::FieldByName(const QString& name) const {
    return m_fields.FieldByName(name);
}

TField* TDataSet::FindField(const QString& name) const {
    return m_fields.FindField(name);
}

void TDataSet::SetActive(bool active) {
    active ? Open() : Close();
}

void TDataSet::Open() {
    if (Active()) return;
    if (BeforeOpen) BeforeOpen(*this);
    // The inner block closes a dataset that opened but could not be filtered or positioned; the
    // outer one reports OpenFailed for that case and for a failing DoOpen alike. An exception from
    // BeforeOpen is not reported.
    try {
        DoOpen();
        try {
            ApplyFilter();
            First();
        } catch (...) {
            Close();
            throw;
        }
    } catch (...) {
        Notify(TDataSetEvent::OpenFailed);
        throw;
    }
    if (AfterOpen) AfterOpen(*this);
    Notify(TDataSetEvent::Opened);
}

void TDataSet::Close() {
    if (!Active()) return;
    if (BeforeClose) BeforeClose(*this);
    // An open edit is dropped here, not posted.
    m_edit.reset();
    DoClose();
    // Set after DoClose, so that DoClose still finds the dataset active. The field objects are
    // kept for BuildFields to reuse at the next open.
    m_state = TDataSetState::dsInactive;
    m_rows = RowSet();
    m_visible.clear();
    m_filter.reset();
    m_cursor = 0;
    m_eof = m_bof = true;
    if (AfterClose) AfterClose(*this);
    Notify(TDataSetEvent::Closed);
}

void TDataSet::CheckActive() const {
    if (!Active())
        detail::ThrowDatabaseError(
            QStringLiteral("%1: no se puede realizar esta operación con el conjunto de datos cerrado").arg(m_name));
}

void TDataSet::BuildFields(const TFieldDefs& defs) {
    // Field objects of the same name survive a reopen, so references held by callers stay valid.
    std::vector<std::unique_ptr<TField>> old = std::move(m_fields.m_fields);
    m_fields.m_fields.clear();
    for (int i = 0; i < defs.Count(); ++i) {
        const TFieldDef& def = defs[i];
        auto it = std::find_if(old.begin(), old.end(), [&](const std::unique_ptr<TField>& f) {
            // An entry is null once its object has been taken over, so a second column with the
            // same name gets a field object of its own.
            return f && f->FieldName().compare(def.Name, Qt::CaseInsensitive) == 0;
        });
        if (it != old.end()) {
            (*it)->m_index = i;
            (*it)->m_def = def;
            m_fields.m_fields.push_back(std::move(*it));
        } else {
            m_fields.m_fields.push_back(std::make_unique<TField>(*this, i, def));
        }
    }
    // Client-side numbering starts again from the seeds each time a result is attached.
    m_nextAutoInc.assign(static_cast<size_t>(defs.Count()), 0);
    for (int i = 0; i < defs.Count(); ++i) m_nextAutoInc[static_cast<size_t>(i)] = defs[i].AutoIncrementSeed;
}

void TDataSet::Attach(DataPacket&& packet) {
    // Without persistent definitions the packet is taken as it comes. Otherwise the persistent
    // fields come first, in their own order and storage kind, followed by the packet's remaining
    // fields: definitions B, A with a packet A, B, C give B, A, C. The dataset's own members
    // change only from BuildFields on, so a missing field or a failed conversion leaves them as
    // they were.
    CheckPacketShape(packet);
    TFieldDefs defs;
    RowSet rows;
    if (m_fieldDefs.IsEmpty()) {
        defs = packet.Fields;
        rows = std::move(packet.Rows);
    } else {
        std::vector<bool> used(static_cast<size_t>(packet.Fields.Count()), false);
        std::vector<Column> columns;
        for (const TFieldDef& def : m_fieldDefs) {
            const int src = packet.Fields.IndexOf(def.Name);
            if (src < 0) detail::ThrowFieldNotFound(def.Name);
            used[static_cast<size_t>(src)] = true;
            defs.Add(def);
            const TFieldDef& got = packet.Fields[src];
            Column& column = packet.Rows[src];
            if (StorageKindFor(got.DataType) == StorageKindFor(def.DataType))
                columns.push_back(std::move(column));
            else
                columns.push_back(detail::ConvertColumn(column, got.DataType, def));
        }
        for (int i = 0; i < packet.Fields.Count(); ++i) {
            if (used[static_cast<size_t>(i)]) continue;
            defs.Add(packet.Fields[i]);
            columns.push_back(std::move(packet.Rows[i]));
        }
        std::vector<StorageKind> kinds;
        kinds.reserve(columns.size());
        for (const Column& c : columns) kinds.push_back(c.Kind());
        rows = RowSet(kinds);
        for (size_t i = 0; i < columns.size(); ++i) rows[static_cast<int>(i)] = std::move(columns[i]);
        // The columns were moved in whole, so the new row set still has to be told of each row.
        for (size_t r = 0; r < packet.Rows.RowCount(); ++r) rows.CommitRow();
    }
    BuildFields(defs);
    m_rows = std::move(rows);
    m_edit.reset();
    m_state = TDataSetState::dsBrowse;
}

void TDataSet::AttachMore(DataPacket&& packet) {
    CheckPacketShape(packet);
    // Columns are matched by name, so the packet may have them in another order than the open
    // result. Observers are not told here; FetchMore does that after the rows are in.
    const size_t first = m_rows.RowCount();
    const size_t n = packet.Rows.RowCount();
    if (n == 0) return;
    for (int f = 0; f < m_fields.Count(); ++f) {
        const TField& field = m_fields[f];
        const int src = packet.Fields.IndexOf(field.FieldName());
        if (src < 0) detail::ThrowFieldNotFound(field.FieldName());
        Column& column = packet.Rows[src];
        if (column.Kind() == m_rows[f].Kind())
            m_rows[f].AppendColumn(column);
        else
            m_rows[f].AppendColumn(detail::ConvertColumn(column, packet.Fields[src].DataType, field.Definition()));
        column.Clear();
    }
    for (size_t r = 0; r < n; ++r) m_rows.CommitRow();
    // Only the new rows are tested, which keeps m_visible in storage order: with 100 rows stored
    // and 50 arriving, rows 100 to 149 are checked.
    if (m_filter)
        for (size_t r = first; r < first + n; ++r)
            if (m_filter->Matches(m_rows, r)) m_visible.push_back(static_cast<uint32_t>(r));
}

void TDataSet::AttachEmpty(const TFieldDefs& defs) {
    DataPacket packet;
    packet.Fields = defs;
    packet.Rows = MakeRowSet(defs);
    // The persistent definitions are set aside so that Attach takes defs exactly as given, and are
    // put back whether it succeeds or raises.
    const TFieldDefs persistent = std::move(m_fieldDefs);
    m_fieldDefs = TFieldDefs();
    try {
        Attach(std::move(packet));
    } catch (...) {
        m_fieldDefs = persistent;
        throw;
    }
    m_fieldDefs = persistent;
}

std::vector<TFieldDef> TDataSet::OpenDefs() const {
    std::vector<TFieldDef> defs;
    defs.reserve(static_cast<size_t>(m_fields.Count()));
    for (int i = 0; i < m_fields.Count(); ++i) defs.push_back(m_fields[i].Definition());
    return defs;
}

DataPacket TDataSet::Packet() const {
    CheckActive();
    // The packet is a copy of all stored rows, including those the filter hides; values of an
    // unposted edit are not in it.
    const_cast<TDataSet*>(this)->FetchAll();
    DataPacket p;
    for (const TFieldDef& def : OpenDefs()) p.Fields.Add(def);
    p.Rows = m_rows;
    return p;
}

DataPacket TDataSet::Detach() {
    CheckActive();
    FetchAll();
    DataPacket p;
    for (const TFieldDef& def : OpenDefs()) p.Fields.Add(def);
    // Moved out before Close, which replaces m_rows with an empty set.
    p.Rows = std::move(m_rows);
    Close();
    return p;
}

// ---- filter ----

void TDataSet::SetFilter(const QString& filter) {
    if (filter == m_filterText) return;
    const QString previous = m_filterText;
    // On a closed dataset the text is stored unchecked and compiled at the next Open.
    m_filterText = filter;
    if (!Active()) return;
    try {
        ApplyFilter();
    } catch (...) {
        // A failed compile leaves m_filter and m_visible untouched, so the old text has to return
        // to match them.
        m_filterText = previous;
        throw;
    }
    First();
    Notify(TDataSetEvent::LayoutChanged);
}

void TDataSet::SetFiltered(bool filtered) {
    if (filtered == m_filtered) return;
    m_filtered = filtered;
    if (!Active()) return;
    try {
        ApplyFilter();
    } catch (...) {
        // The two values differed on entry, so the negation is the former one.
        m_filtered = !filtered;
        throw;
    }
    First();
    Notify(TDataSetEvent::LayoutChanged);
}

void TDataSet::ApplyFilter() {
    // A filter that is off or blank leaves m_filter null, which the other methods read as "every
    // row is visible".
    if (m_filtered && !m_filterText.trimmed().isEmpty())
        m_filter = FilterExpression::Compile(m_filterText, OpenDefs());
    else
        m_filter.reset();
    RebuildVisible();
}

void TDataSet::RebuildVisible() {
    m_visible.clear();
    if (!m_filter) return;
    // Covers the rows stored so far; AttachMore tests the later ones as they arrive.
    const size_t n = m_rows.RowCount();
    for (size_t r = 0; r < n; ++r)
        if (m_filter->Matches(m_rows, r)) m_visible.push_back(static_cast<uint32_t>(r));
}

size_t TDataSet::VisibleCount() const {
    return m_filter ? m_visible.size() : m_rows.RowCount();
}

size_t TDataSet::StorageRowOf(size_t visibleIndex) const {
    // If rows 1 and 4 pass the filter, visible index 1 is storage row 4. The index must be below
    // VisibleCount.
    return m_filter ? m_visible[visibleIndex] : visibleIndex;
}

// ---- navigation ----

int TDataSet::RecordCount() const {
    if (!Active()) return 0;
    // The rows are the result's whether fetched yet or not.
    const_cast<TDataSet*>(this)->FetchAll();
    return static_cast<int>(VisibleCount());
}

bool TDataSet::IsEmpty() const {
    if (!Active()) return true;
    // Fetches until one visible row turns up, which under a strict filter can mean reading to the
    // end of the result.
    return !const_cast<TDataSet*>(this)->FetchTo(0);
}

int TDataSet::FetchedCount() const {
    // Counts what is already here and never fetches, unlike RecordCount.
    return Active() ? static_cast<int>(VisibleCount()) : 0;
}

int TDataSet::FetchMore(int maxRows) {
    // The return value counts visible rows. It can be 0 while rows remain, when the filter hides
    // the whole batch, so loops must test HasMoreToFetch instead.
    if (!Active() || maxRows <= 0 || !HasMoreToFetch()) return 0;
    const size_t before = VisibleCount();
    try {
        DoFetchMore(maxRows);
    } catch (...) {
        // Part of a result is not the result: nothing may read it as the whole.
        Close();
        throw;
    }
    const size_t added = VisibleCount() - before;
    if (added > 0) Notify(TDataSetEvent::RowsAppended);
    // Active is tested again because an observer of RowsAppended may have closed the dataset.
    if (Active() && !HasMoreToFetch()) Notify(TDataSetEvent::FetchEnded);
    return static_cast<int>(added);
}

void TDataSet::FetchAll() {
    while (Active() && HasMoreToFetch()) FetchMore(65536);
}

bool TDataSet::FetchTo(size_t visibleIndex) {
    // Asks for the missing rows but at least 4096: with 100 visible and index 9999 wanted, it
    // requests 9900. It loops because the filter may hide part of each batch.
    while (Active() && VisibleCount() <= visibleIndex && HasMoreToFetch())
        FetchMore(static_cast<int>(std::max<size_t>(4096, visibleIndex + 1 - VisibleCount())));
    return Active() && visibleIndex < VisibleCount();
}

void TDataSet::CheckBrowse() {
    // If Post raises, for instance over an empty required field, the edit stays open and the
    // caller's move does not happen.
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) Post();
}

void TDataSet::SetCursor(size_t visibleIndex) {
    m_cursor = visibleIndex;
}

void TDataSet::Moved() {
    if (AfterScroll) AfterScroll(*this);
    Notify(TDataSetEvent::Scrolled);
}

void TDataSet::First() {
    CheckActive();
    CheckBrowse();
    SetCursor(0);
    m_bof = true;
    // On an empty result both flags end up true.
    m_eof = !FetchTo(0);
    Moved();
}

void TDataSet::Next() {
    CheckActive();
    CheckBrowse();
    // Fetches only when the next row is not stored yet. At the end the cursor stays on the last
    // record, eof is set and no scroll is reported.
    if (m_cursor + 1 < VisibleCount() || FetchTo(m_cursor + 1)) {
        ++m_cursor;
        m_bof = false;
        Moved();
    } else {
        m_eof = true;
    }
}

void TDataSet::Prior() {
    CheckActive();
    CheckBrowse();
    if (m_cursor > 0 && VisibleCount() > 0) {
        --m_cursor;
        m_eof = false;
        Moved();
    } else {
        // The cursor stays on the first record; only the flag tells that there was nothing before
        // it.
        m_bof = true;
    }
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowse();
    FetchAll();
    const size_t n = VisibleCount();
    SetCursor(n == 0 ? 0 : n - 1);
    // Set at once, without a further Next. On a result with one record bof stays false.
    m_eof = true;
    m_bof = n == 0;
    Moved();
}

int TDataSet::RecNo() const {
    if (!Active() || VisibleCount() == 0) return 0;
    return static_cast<int>(m_cursor) + 1;
}

void TDataSet::SetRecNo(int recNo) {
    CheckActive();
    CheckBrowse();
    // Fetching comes before the range test, so that a record not read yet is not taken for a
    // missing one. Numbers start at 1.
    if (recNo >= 1) FetchTo(static_cast<size_t>(recNo - 1));
    if (recNo < 1 || static_cast<size_t>(recNo) > VisibleCount())
        detail::ThrowDatabaseError(QStringLiteral("%1: registro %2 no encontrado").arg(m_name).arg(recNo));
    SetCursor(static_cast<size_t>(recNo - 1));
    m_eof = m_bof = false;
    Moved();
}

bool TDataSet::CurrentRow(size_t& row) const {
    CheckActive();
    // A record being inserted has no storage row yet, so there is none to return.
    if (m_state == TDataSetState::dsInsert || VisibleCount() == 0) return false;
    // The clamp puts a cursor beyond the last visible row on that row.
    row = StorageRowOf(std::min(m_cursor, VisibleCount() - 1));
    return true;
}

size_t TDataSet::StorageRowOfCursor() const {
    size_t row = 0;
    if (!CurrentRow(row)) detail::ThrowDatabaseError(QStringLiteral("%1: no hay un registro actual").arg(m_name));
    return row;
}

// ---- Locate ----

bool TDataSet::Locate(const QString& keyFields, const std::vector<Variant>& keyValues) {
    CheckActive();
    CheckBrowse();
    std::vector<int> fields;
    // Names are separated by semicolons and blank parts are skipped: "A; B;" is two fields and
    // needs two values.
    for (const QString& part : keyFields.split(u';')) {
        const QString name = part.trimmed();
        if (name.isEmpty()) continue;
        TField& f = FieldByName(name);
        fields.push_back(f.Index());
    }
    if (fields.empty() || fields.size() != keyValues.size())
        detail::ThrowDatabaseError(
            QStringLiteral("%1: Locate on '%2' needs one value per key field").arg(m_name, keyFields));
    // The search covers the visible rows of the whole result, so all of it must be here first.
    FetchAll();
    const size_t n = VisibleCount();
    for (size_t v = 0; v < n; ++v) {
        const size_t row = StorageRowOf(v);
        bool all = true;
        for (size_t k = 0; k < fields.size() && all; ++k) {
            const int f = fields[k];
            const Variant stored = detail::ColumnValue(m_rows[f], m_fields[f].DataType(), row);
            all = stored == keyValues[k];
        }
        if (all) {
            SetCursor(v);
            m_eof = m_bof = false;
            Moved();
            return true;
        }
    }
    // Without a match the cursor and flags stay as they were, though an edit open on entry has
    // been posted.
    return false;
}

bool TDataSet::Locate(const QString& keyField, const Variant& keyValue) {
    return Locate(keyField, std::vector<Variant>{keyValue});
}

// ---- editing ----

const Variant* TDataSet::PendingValue(int field) const {
    // Null means that no edit is open. The pointer leads into the edit buffer and ends with it, at
    // Post, Cancel or Close.
    if (!m_edit) return nullptr;
    return &m_edit->Values[static_cast<size_t>(field)];
}

void TDataSet::SetPendingValue(int field, Variant value) {
    CheckActive();
    if (!m_edit)
        detail::ThrowDatabaseError(
            QStringLiteral("%1: el conjunto de datos no está en edición ni en inserción").arg(m_name));
    m_edit->Values[static_cast<size_t>(field)] = std::move(value);
    // Marks the field for Post, which writes back only assigned fields when editing an existing
    // record.
    m_edit->Assigned[static_cast<size_t>(field)] = true;
}

void TDataSet::Append() {
    CheckActive();
    CheckBrowse();
    FetchAll();  // an appended record comes after the whole result
    auto edit = std::make_unique<EditBuffer>();
    edit->Inserting = true;
    const size_t n = static_cast<size_t>(m_fields.Count());
    edit->Values.assign(n, Variant::Null());
    edit->Assigned.assign(n, false);
    for (size_t i = 0; i < n; ++i) {
        const TField& f = m_fields[static_cast<int>(i)];
        // With seed -1 and step -1 the records get -1, -2, -3. The counter moves on even if the
        // record is cancelled later, so numbers may be skipped but are not handed out twice before
        // the next attach.
        if (f.IsAutoIncrement() && f.ClientAutoIncrement()) {
            edit->Values[i] = Variant(static_cast<int>(m_nextAutoInc[i]));
            m_nextAutoInc[i] += f.Definition().AutoIncrementStep;
        }
    }
    // The buffer is installed only when complete; a failure above leaves the dataset in browse
    // state.
    m_edit = std::move(edit);
    m_state = TDataSetState::dsInsert;
    m_eof = m_bof = true;
}

void TDataSet::Edit() {
    CheckActive();
    // A second call keeps the values already entered.
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) return;
    size_t row = 0;
    if (!CurrentRow(row))
        detail::ThrowDatabaseError(QStringLiteral("%1: no se puede editar un conjunto de datos vacío").arg(m_name));
    auto edit = std::make_unique<EditBuffer>();
    edit->Row = row;
    const int n = m_fields.Count();
    // The whole record is copied, so PendingValue has an answer for fields that were not assigned.
    for (int i = 0; i < n; ++i) edit->Values.push_back(detail::ColumnValue(m_rows[i], m_fields[i].DataType(), row));
    edit->Assigned.assign(static_cast<size_t>(n), false);
    m_edit = std::move(edit);
    m_state = TDataSetState::dsEdit;
}

void TDataSet::Post() {
    CheckActive();
    if (!m_edit) return;
    const int n = m_fields.Count();
    // Checked before anything is stored, so a missing value leaves the edit open for correction. A
    // field numbered by the server may be empty.
    for (int i = 0; i < n; ++i) {
        const TField& f = m_fields[i];
        const bool serverNumbered = f.IsAutoIncrement() && !f.ClientAutoIncrement();
        if (f.Required() && !serverNumbered && m_edit->Values[static_cast<size_t>(i)].IsEmptyOrNull())
            detail::ThrowDatabaseError(QStringLiteral("El campo '%1' debe tener un valor").arg(f.FieldName()));
    }
    // Taken out of the member, with the state back to browse, before the hooks and observers run;
    // they then see the stored record and no open edit.
    std::unique_ptr<EditBuffer> edit = std::move(m_edit);
    m_state = TDataSetState::dsBrowse;
    if (edit->Inserting) {
        for (int i = 0; i < n; ++i)
            detail::AppendValue(m_rows[i], m_fields[i].DataType(), edit->Values[static_cast<size_t>(i)]);
        // Comes after one value was appended to each column, so that columns and row count agree.
        m_rows.CommitRow();
        const size_t row = m_rows.RowCount() - 1;
        RecordAppended(row);
        // A new record that fails the filter is stored all the same, and the cursor goes to the
        // last visible one.
        if (m_filter) {
            if (m_filter->Matches(m_rows, row)) m_visible.push_back(static_cast<uint32_t>(row));
        }
        const size_t count = VisibleCount();
        SetCursor(count == 0 ? 0 : count - 1);
        m_eof = m_bof = count == 0;
        Notify(TDataSetEvent::RecordInserted);
    } else {
        for (int i = 0; i < n; ++i)
            if (edit->Assigned[static_cast<size_t>(i)])
                detail::StoreValue(m_rows[i], m_fields[i].DataType(), edit->Row, edit->Values[static_cast<size_t>(i)]);
        RecordModified(edit->Row);
        if (m_filter) {
            // The changed values may add or remove this row from the visible ones, and the cursor
            // may then be past the end.
            RebuildVisible();
            if (m_cursor >= VisibleCount()) SetCursor(VisibleCount() == 0 ? 0 : VisibleCount() - 1);
        }
        Notify(TDataSetEvent::RecordChanged);
    }
    if (AfterPost) AfterPost(*this);
}

void TDataSet::Cancel() {
    if (!m_edit) return;
    m_edit.reset();
    m_state = TDataSetState::dsBrowse;
    // Append set eof but left the cursor alone, so cancelling returns to the record that was
    // current before.
    m_eof = VisibleCount() == 0;
}

void TDataSet::Delete() {
    CheckActive();
    if (m_state == TDataSetState::dsInsert) {
        Cancel();  // the record being appended is not stored yet
        return;
    }
    Cancel();
    size_t row = 0;
    if (!CurrentRow(row))
        detail::ThrowDatabaseError(QStringLiteral("%1: no se puede borrar de un conjunto de datos vacío").arg(m_name));
    // Called while the row is still stored, so a derived class can read it and its number still
    // holds.
    RecordDeleting(row);
    m_rows.EraseRow(row);
    // m_visible holds row numbers from before the erase, so it cannot be kept.
    RebuildVisible();
    const size_t count = VisibleCount();
    // The cursor index stays, which makes the following record current; after deleting the last
    // one it steps back.
    if (m_cursor >= count) SetCursor(count == 0 ? 0 : count - 1);
    m_eof = count == 0;
    Notify(TDataSetEvent::RecordDeleted);
}

void TDataSet::EmptyDataSet() {
    CheckActive();
    Cancel();
    // Reads the rest of the result first; otherwise later fetches would bring rows into the
    // emptied dataset.
    FetchAll();
    m_rows.Clear();
    m_visible.clear();
    StorageCleared();
    SetCursor(0);
    m_eof = m_bof = true;
    Notify(TDataSetEvent::LayoutChanged);
}

// ---- grid access ----

Variant TDataSet::CellValue(int recordIndex, int fieldIndex) const {
    // recordIndex counts visible rows from 0. The value comes from storage, so an unposted edit
    // does not show, and rows not fetched yet are out of range. The cursor does not move.
    CheckActive();
    if (recordIndex < 0 || static_cast<size_t>(recordIndex) >= VisibleCount()) detail::ThrowListIndex(recordIndex);
    const TField& f = m_fields[fieldIndex];
    return detail::ColumnValue(m_rows[fieldIndex], f.DataType(), StorageRowOf(static_cast<size_t>(recordIndex)));
}

QString TDataSet::CellText(int recordIndex, int fieldIndex) const {
    CheckActive();
    if (recordIndex < 0 || static_cast<size_t>(recordIndex) >= VisibleCount()) detail::ThrowListIndex(recordIndex);
    const TField& f = m_fields[fieldIndex];
    return detail::ColumnText(m_rows[fieldIndex], f.DataType(), StorageRowOf(static_cast<size_t>(recordIndex)));
}

const QString* TDataSet::CellInvalidText(int recordIndex, int fieldIndex) const {
    CheckActive();
    if (recordIndex < 0 || static_cast<size_t>(recordIndex) >= VisibleCount()) detail::ThrowListIndex(recordIndex);
    return m_rows[fieldIndex].InvalidAt(StorageRowOf(static_cast<size_t>(recordIndex)));
}

const QString* TDataSet::CellInterned(int recordIndex, int fieldIndex) const {
    CheckActive();
    if (recordIndex < 0 || static_cast<size_t>(recordIndex) >= VisibleCount()) detail::ThrowListIndex(recordIndex);
    return m_rows[fieldIndex].InternedAt(StorageRowOf(static_cast<size_t>(recordIndex)));
}

bool TDataSet::HasInvalidValues(int fieldIndex) const {
    CheckActive();
    return m_rows[fieldIndex].HasInvalid();
}

// ---- observers ----

int TDataSet::Subscribe(std::function<void(TDataSet&, TDataSetEvent)> observer) {
    // Numbers are not reused, so a late Unsubscribe cannot remove someone else's observer.
    const int id = m_nextObserverId++;
    m_observers.emplace(id, std::move(observer));
    return id;
}

void TDataSet::Unsubscribe(int id) {
    m_observers.erase(id);
}

void TDataSet::Notify(TDataSetEvent event) {
    if (m_observers.empty()) return;
    // Because of the copy, an observer removed during a round is still called in that round, and
    // one added is first called in the next.
    const auto observers = m_observers;  // an observer may unsubscribe
    for (const auto& [id, fn] : observers) fn(*this, event);
}

}  // namespace zelvar::data
