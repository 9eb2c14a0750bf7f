/*
 * Stores table rows by column, in a vector of the plain type that the column's StorageKind
 * selects, with a bitmap for nulls. Text starts out interned, each row holding an id into a
 * dictionary, and moves to one shared character buffer, the arena, when too few texts repeat.
 * Values of another type are converted on their way in. RowSet applies row operations to its
 * columns together, because a row is just the same index in each of them.
 */
#include "data/RowSet.h"

#include <algorithm>
#include <cmath>

namespace zelvar::data {

namespace {

// Marks a null row in m_ids. Other ids are positions in m_dict, so this one must be tested for
// before indexing.
constexpr uint32_t kNullId = 0xFFFFFFFFu;
// Interning pays while texts repeat; past this many distinct texts, a column whose
// texts are mostly distinct moves to the arena.
constexpr size_t kInternLimit = 65536;

template <typename T>
size_t Bytes(const std::vector<T>& v) {
    // Counts capacity rather than size, since that is the memory actually held.
    return v.capacity() * sizeof(T);
}

template <typename T>
void EraseAt(std::vector<T>& v, size_t row) {
    // The vectors a column's kind does not use are empty, so this test lets Erase call it on all
    // of them.
    if (row < v.size()) v.erase(v.begin() + static_cast<std::ptrdiff_t>(row));
}

}  // namespace

// Decides how a field type is held in memory. Date, time and date-time types share one kind, a
// double; types not listed, memo and blob among them, are kept as text.
StorageKind StorageKindFor(TFieldType type) {
    switch (type) {
        case TFieldType::ftSmallint:
            return StorageKind::Int16;
        case TFieldType::ftWord:
            return StorageKind::UInt16;
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc:
            return StorageKind::Int32;
        case TFieldType::ftLargeint:
            return StorageKind::Int64;
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD:
        case TFieldType::ftFMTBcd:
            return StorageKind::Float;
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp:
            return StorageKind::Date;
        case TFieldType::ftBoolean:
            return StorageKind::Bool;
        default:
            return StorageKind::String;
    }
}

void Column::Reserve(size_t rows) {
    switch (m_kind) {
        case StorageKind::Int16:
            m_i16.reserve(rows);
            break;
        case StorageKind::UInt16:
            m_u16.reserve(rows);
            break;
        case StorageKind::Int32:
            m_i32.reserve(rows);
            break;
        case StorageKind::Int64:
            m_i64.reserve(rows);
            break;
        case StorageKind::Float:
        case StorageKind::Date:
            m_f64.reserve(rows);
            break;
        case StorageKind::Bool:
            m_bool.reserve(rows);
            break;
        case StorageKind::String:
            // Only the per-row vectors are reserved, as a number of rows says nothing about how
            // many characters will come.
            if (m_arena) {
                m_starts.reserve(rows);
                m_lengths.reserve(rows);
            } else {
                m_ids.reserve(rows);
            }
            break;
    }
}

// The row must exist; it is not checked. Ask IsNull first, because a null row still yields a
// number: 0 when appended as null, or the former value after SetNull.
int64_t Column::IntAt(size_t row) const {
    switch (m_kind) {
        case StorageKind::Int16:
            return m_i16[row];
        case StorageKind::UInt16:
            return m_u16[row];
        case StorageKind::Int32:
            return m_i32[row];
        case StorageKind::Int64:
            return m_i64[row];
        case StorageKind::Bool:
            return m_bool[row];
        case StorageKind::Float:
        case StorageKind::Date:
            // Reading cuts the fraction, so 2.7 gives 2, whereas AppendFloat into an integer
            // column rounds it to 3.
            return static_cast<int64_t>(m_f64[row]);
        case StorageKind::String:
            return 0;
    }
    return 0;
}

double Column::FloatAt(size_t row) const {
    switch (m_kind) {
        case StorageKind::Float:
        case StorageKind::Date:
            return m_f64[row];
        case StorageKind::String:
            return 0.0;
        default:
            return static_cast<double>(IntAt(row));
    }
}

// The characters are copied out of the arena, so the result stays valid when m_chars grows and
// moves.
QString Column::StringAt(size_t row) const {
    if (m_kind != StorageKind::String) return QString();
    if (m_arena) {
        const uint32_t len = m_lengths[row];
        // Null and empty texts both have length 0 here; only the null bitmap tells them apart.
        if (len == 0) return QString();
        return QString(reinterpret_cast<const QChar*>(m_chars.data() + m_starts[row]), len);
    }
    const uint32_t id = m_ids[row];
    return id == kNullId ? QString() : m_dict[id];
}

size_t Column::StringLengthAt(size_t row) const {
    if (m_kind != StorageKind::String) return 0;
    if (m_arena) return m_lengths[row];
    const uint32_t id = m_ids[row];
    return id == kNullId ? 0 : static_cast<size_t>(m_dict[id].size());
}

// Each word covers 64 rows: row 70 is bit 6 of word 1. The bitmap grows only to record a null, so
// a column without nulls spends nothing on it, and clearing a bit past its end has nothing to do.
void Column::MarkNull(size_t row, bool null) {
    const size_t word = row >> 6;
    if (word >= m_nulls.size()) {
        if (!null) return;
        // Doubling keeps a long run of appended nulls from resizing at every new word.
        m_nulls.resize(std::max(word + 1, m_nulls.size() * 2), 0);
    }
    const uint64_t bit = uint64_t{1} << (row & 63);
    if (null)
        m_nulls[word] |= bit;
    else
        m_nulls[word] &= ~bit;
}

// Returns the id of a text, adding it when new. An id is the text's position in m_dict, so m_dict
// and m_index must grow together and entries cannot be removed while rows refer to them.
uint32_t Column::Intern(const QString& value) {
    auto it = m_index.constFind(value);
    if (it != m_index.constEnd()) return it.value();
    const auto id = static_cast<uint32_t>(m_dict.size());
    m_dict.push_back(value);
    m_index.insert(value, id);
    return id;
}

// Rewrites an interned column as arena offsets and lengths. Both are built beside the old data,
// which is released only at the end because the loops still read it. Clear is what takes a column
// back to interning.
void Column::MoveToArena() {
    std::vector<uint64_t> starts(m_ids.size());
    std::vector<uint32_t> lengths(m_ids.size());
    std::vector<char16_t> chars;
    size_t total = 0;
    for (const QString& s : m_dict) total += static_cast<size_t>(s.size());
    // Leaves half as much again free for the texts still to be appended.
    chars.reserve(total + total / 2);
    // Each distinct text is stored once; rows point at it.
    std::vector<uint64_t> dictStart(m_dict.size());
    for (size_t d = 0; d < m_dict.size(); ++d) {
        dictStart[d] = chars.size();
        const QString& s = m_dict[d];
        chars.insert(chars.end(), reinterpret_cast<const char16_t*>(s.utf16()),
                     reinterpret_cast<const char16_t*>(s.utf16()) + s.size());
    }
    for (size_t r = 0; r < m_ids.size(); ++r) {
        const uint32_t id = m_ids[r];
        // A null row keeps start 0 and length 0; its bit in m_nulls is already set and stays.
        if (id == kNullId) continue;
        starts[r] = dictStart[id];
        lengths[r] = static_cast<uint32_t>(m_dict[id].size());
    }
    m_chars = std::move(chars);
    m_starts = std::move(starts);
    m_lengths = std::move(lengths);
    m_ids = {};
    m_dict = {};
    m_index = {};
    m_arena = true;
}

// The row is null to readers, with the rejected text kept under its number. The text goes in
// first, while m_size is still the index of the row about to be added.
void Column::AppendInvalid(const QString& text) {
    m_invalid.insert(m_size, text);
    AppendNull();
}

// A placeholder is pushed even for a null, so that position r in the vector is always row r.
void Column::AppendNull() {
    switch (m_kind) {
        case StorageKind::Int16:
            m_i16.push_back(0);
            break;
        case StorageKind::UInt16:
            m_u16.push_back(0);
            break;
        case StorageKind::Int32:
            m_i32.push_back(0);
            break;
        case StorageKind::Int64:
            m_i64.push_back(0);
            break;
        case StorageKind::Float:
        case StorageKind::Date:
            m_f64.push_back(0.0);
            break;
        case StorageKind::Bool:
            m_bool.push_back(0);
            break;
        case StorageKind::String:
            if (m_arena) {
                m_starts.push_back(0);
                m_lengths.push_back(0);
            } else {
                m_ids.push_back(kNullId);
            }
            break;
    }
    MarkNull(m_size, true);
    ++m_size;
}

// Narrow kinds are stored with a plain cast, so the caller must check the range first, as
// ColumnReader::AddWhole does.
void Column::AppendInt(int64_t value) {
    switch (m_kind) {
        case StorageKind::Int16:
            m_i16.push_back(static_cast<int16_t>(value));
            break;
        case StorageKind::UInt16:
            m_u16.push_back(static_cast<uint16_t>(value));
            break;
        case StorageKind::Int32:
            m_i32.push_back(static_cast<int32_t>(value));
            break;
        case StorageKind::Int64:
            m_i64.push_back(value);
            break;
        case StorageKind::Float:
        case StorageKind::Date:
            m_f64.push_back(static_cast<double>(value));
            break;
        case StorageKind::Bool:
            m_bool.push_back(value != 0);
            break;
        case StorageKind::String:
            AppendString(QString::number(value));
            // AppendString has counted the row already; going on to ++m_size would count it twice.
            return;
    }
    ++m_size;
}

void Column::AppendFloat(double value) {
    switch (m_kind) {
        case StorageKind::Float:
        case StorageKind::Date:
            m_f64.push_back(value);
            break;
        case StorageKind::String:
            AppendString(QString::number(value, 'g', 15));
            return;
        default:
            // Rounds to the nearest whole number, halves away from zero: 2.5 becomes 3 and -2.5
            // becomes -3.
            AppendInt(static_cast<int64_t>(std::llround(value)));
            return;
    }
    ++m_size;
}

// Adds the rows of another column, which may be of a different kind: the source's kind picks the
// Append call, and that call converts to this one. Nulls keep their invalid text.
void Column::AppendColumn(const Column& other) {
    // Interned texts are mapped id to id: each distinct text is looked up once, not per row.
    std::vector<uint32_t> mapped;
    if (m_kind == StorageKind::String && other.m_kind == StorageKind::String && !other.m_arena)
        mapped.assign(other.m_dict.size(), kNullId);
    for (size_t r = 0; r < other.Size(); ++r) {
        // The shortcut applies while both sides are interned. If MoveToArena runs during the loop,
        // m_arena turns true and the remaining rows go through AppendString.
        if (!mapped.empty() && !m_arena && !other.IsNull(r)) {
            uint32_t& id = mapped[other.m_ids[r]];
            if (id == kNullId) id = Intern(other.m_dict[other.m_ids[r]]);
            m_ids.push_back(id);
            ++m_size;
            if (m_dict.size() > kInternLimit && m_dict.size() * 2 > m_ids.size()) MoveToArena();
            continue;
        }
        if (other.IsNull(r)) {
            if (const QString* invalid = other.InvalidAt(r))
                AppendInvalid(*invalid);
            else
                AppendNull();
            continue;
        }
        switch (other.Kind()) {
            case StorageKind::Float:
            case StorageKind::Date:
                AppendFloat(other.FloatAt(r));
                break;
            case StorageKind::String:
                AppendString(other.StringAt(r));
                break;
            default:
                AppendInt(other.IntAt(r));
                break;
        }
    }
}

// Text given to a column of another kind is not parsed; the row becomes null.
void Column::AppendString(const QString& value) {
    if (m_kind != StorageKind::String) {
        AppendNull();
        return;
    }
    if (m_arena) {
        // The start is the end of the buffer before the text is added, so it has to be taken
        // first.
        m_starts.push_back(m_chars.size());
        m_lengths.push_back(static_cast<uint32_t>(value.size()));
        m_chars.insert(m_chars.end(), reinterpret_cast<const char16_t*>(value.utf16()),
                       reinterpret_cast<const char16_t*>(value.utf16()) + value.size());
        ++m_size;
        return;
    }
    m_ids.push_back(Intern(value));
    ++m_size;
    // Both conditions must hold: 70000 distinct texts in 100000 rows move to the arena, since
    // 140000 exceeds 100000, but in 200000 rows they stay interned.
    if (m_dict.size() > kInternLimit && m_dict.size() * 2 > m_ids.size()) MoveToArena();
}

// Turns the row into a plain null, dropping any invalid text. A number stays in its vector, hidden
// by the null bit.
void Column::SetNull(size_t row) {
    m_invalid.remove(row);
    switch (m_kind) {
        case StorageKind::String:
            if (m_arena)
                m_lengths[row] = 0;
            else
                m_ids[row] = kNullId;
            break;
        default:
            break;
    }
    MarkNull(row, true);
}

void Column::SetInt(size_t row, int64_t value) {
    m_invalid.remove(row);
    switch (m_kind) {
        case StorageKind::Int16:
            m_i16[row] = static_cast<int16_t>(value);
            break;
        case StorageKind::UInt16:
            m_u16[row] = static_cast<uint16_t>(value);
            break;
        case StorageKind::Int32:
            m_i32[row] = static_cast<int32_t>(value);
            break;
        case StorageKind::Int64:
            m_i64[row] = value;
            break;
        case StorageKind::Float:
        case StorageKind::Date:
            m_f64[row] = static_cast<double>(value);
            break;
        case StorageKind::Bool:
            m_bool[row] = value != 0;
            break;
        case StorageKind::String:
            SetString(row, QString::number(value));
            // SetString clears the null bit itself.
            return;
    }
    MarkNull(row, false);
}

void Column::SetFloat(size_t row, double value) {
    m_invalid.remove(row);
    switch (m_kind) {
        case StorageKind::Float:
        case StorageKind::Date:
            m_f64[row] = value;
            break;
        case StorageKind::String:
            SetString(row, QString::number(value, 'g', 15));
            return;
        default:
            SetInt(row, static_cast<int64_t>(std::llround(value)));
            return;
    }
    MarkNull(row, false);
}

void Column::SetString(size_t row, const QString& value) {
    m_invalid.remove(row);
    if (m_kind != StorageKind::String) return;
    if (m_arena) {
        // Rows may share one stored text, so a new value always goes to the end.
        const auto len = static_cast<uint32_t>(value.size());
        m_starts[row] = m_chars.size();
        // The replaced characters stay in the buffer, where other rows may still point at them.
        m_chars.insert(m_chars.end(), reinterpret_cast<const char16_t*>(value.utf16()),
                       reinterpret_cast<const char16_t*>(value.utf16()) + len);
        m_lengths[row] = len;
    } else {
        // Only this row's id changes; rows that share the old text keep it.
        m_ids[row] = Intern(value);
    }
    MarkNull(row, false);
}

void Column::Erase(size_t row) {
    if (row >= m_size) return;
    if (!m_invalid.isEmpty()) {
        QHash<size_t, QString> kept;
        // Rows after the erased one move down, so their invalid texts must follow: erasing row 2
        // moves a text from row 4 to row 3. A new table avoids changing keys during the walk.
        for (auto it = m_invalid.cbegin(); it != m_invalid.cend(); ++it)
            if (it.key() != row) kept.insert(it.key() > row ? it.key() - 1 : it.key(), it.value());
        m_invalid = std::move(kept);
    }
    EraseAt(m_i16, row);
    EraseAt(m_u16, row);
    EraseAt(m_i32, row);
    EraseAt(m_i64, row);
    EraseAt(m_f64, row);
    EraseAt(m_bool, row);
    EraseAt(m_ids, row);
    EraseAt(m_starts, row);
    EraseAt(m_lengths, row);
    if (!m_nulls.empty()) {
        for (size_t r = row; r + 1 < m_size; ++r) MarkNull(r, IsNull(r + 1));
        // Appending a value does not touch the bitmap, so a bit left here would make the next
        // appended row look null.
        MarkNull(m_size - 1, false);
    }
    --m_size;
}

// A fresh column of the same kind replaces this one, dropping nulls, invalid texts and the arena
// along with the values.
void Column::Clear() {
    const StorageKind kind = m_kind;
    *this = Column(kind);
}

size_t Column::MemoryBytes() const {
    size_t bytes = Bytes(m_nulls) + Bytes(m_i16) + Bytes(m_u16) + Bytes(m_i32) + Bytes(m_i64) + Bytes(m_f64) +
                   Bytes(m_bool) + Bytes(m_ids) + Bytes(m_chars) + Bytes(m_starts) + Bytes(m_lengths);
    bytes += m_dict.capacity() * sizeof(QString);
    // An estimate: two bytes per character plus a fixed allowance per text. The index shares its
    // QString data with m_dict, so only its entries are added below.
    for (const QString& s : m_dict) bytes += static_cast<size_t>(s.capacity()) * 2 + 24;
    bytes += static_cast<size_t>(m_index.capacity()) * (sizeof(QString) + sizeof(uint32_t) + 8);
    return bytes;
}

RowSet::RowSet(const std::vector<StorageKind>& kinds) {
    m_columns.reserve(kinds.size());
    for (StorageKind k : kinds) m_columns.emplace_back(k);
}

void RowSet::AddColumn(StorageKind kind) {
    m_columns.emplace_back(kind);
    // Rows that already exist get a null in the new column, which keeps it as long as the others.
    for (size_t r = 0; r < m_rows; ++r) m_columns.back().AppendNull();
}

void RowSet::EraseRow(size_t row) {
    if (row >= m_rows) return;
    for (Column& c : m_columns) c.Erase(row);
    --m_rows;
}

// The columns and their kinds remain; only the rows go.
void RowSet::Clear() {
    for (Column& c : m_columns) c.Clear();
    m_rows = 0;
}

void RowSet::Reserve(size_t rows) {
    for (Column& c : m_columns) c.Reserve(rows);
}

size_t RowSet::MemoryBytes() const {
    size_t bytes = m_columns.capacity() * sizeof(Column);
    for (const Column& c : m_columns) bytes += c.MemoryBytes();
    return bytes;
}

}  // namespace zelvar::data
