#pragma once
// Column-wise typed storage of a dataset's rows: one typed vector per column and a null
// bit set, so a million rows of the interface's detail query stay compact. Texts are
// interned per column while they repeat, and move to one character arena when most of
// them are distinct.
#include "data/FieldTypes.h"

#include <QHash>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvar::data {

enum class StorageKind : uint8_t { Int16, Int32, Int64, UInt16, Float, Date, Bool, String };

StorageKind StorageKindFor(TFieldType type);

class Column {
public:
    explicit Column(StorageKind kind = StorageKind::String) : m_kind(kind) {}

    StorageKind Kind() const { return m_kind; }
    size_t Size() const { return m_size; }
    void Reserve(size_t rows);

    bool IsNull(size_t row) const {
        const size_t word = row >> 6;
        return word < m_nulls.size() && (m_nulls[word] >> (row & 63) & 1u) != 0;
    }
    int64_t IntAt(size_t row) const;     // integer kinds and Bool
    double FloatAt(size_t row) const;    // Float and Date (days since 30/12/1899)
    QString StringAt(size_t row) const;  // String
    size_t StringLengthAt(size_t row) const;

    void AppendNull();
    // A value the column's type cannot hold: stored as null, and its text kept so that
    // reading it through a field raises instead of giving a wrong value.
    void AppendInvalid(const QString& text);
    bool HasInvalid() const { return !m_invalid.isEmpty(); }
    // The stored text of a row while the column interns its texts: one address per distinct
    // text, read without touching its reference count. Null otherwise (a null, the arena).
    const QString* InternedAt(size_t row) const {
        if (m_kind != StorageKind::String || m_arena || row >= m_ids.size()) return nullptr;
        const uint32_t id = m_ids[row];
        return id < m_dict.size() ? &m_dict[id] : nullptr;
    }
    const QString* InvalidAt(size_t row) const {
        if (m_invalid.isEmpty()) return nullptr;
        const auto it = m_invalid.constFind(row);
        return it == m_invalid.constEnd() ? nullptr : &it.value();
    }
    void AppendInt(int64_t value);
    void AppendFloat(double value);
    void AppendString(const QString& value);
    // Every row of a column of the same kind, nulls and values that did not fit included.
    void AppendColumn(const Column& other);

    void SetNull(size_t row);
    void SetInt(size_t row, int64_t value);
    void SetFloat(size_t row, double value);
    void SetString(size_t row, const QString& value);

    void Erase(size_t row);
    void Clear();
    size_t MemoryBytes() const;  // heap held by the column, for measurements

private:
    void MarkNull(size_t row, bool null);
    uint32_t Intern(const QString& value);
    void MoveToArena();

    StorageKind m_kind;
    size_t m_size = 0;
    QHash<size_t, QString> m_invalid;  // rows whose value did not fit
    std::vector<uint64_t> m_nulls;     // empty until the first null
    std::vector<int16_t> m_i16;
    std::vector<int32_t> m_i32;
    std::vector<int64_t> m_i64;
    std::vector<uint16_t> m_u16;
    std::vector<double> m_f64;
    std::vector<uint8_t> m_bool;
    // Interned texts.
    bool m_arena = false;
    std::vector<uint32_t> m_ids;
    std::vector<QString> m_dict;
    QHash<QString, uint32_t> m_index;
    // Arena texts: row i is m_lengths[i] characters of m_chars from m_starts[i]; a
    // replaced text is written at the end.
    std::vector<char16_t> m_chars;
    std::vector<uint64_t> m_starts;
    std::vector<uint32_t> m_lengths;
};

class RowSet {
public:
    RowSet() = default;
    explicit RowSet(const std::vector<StorageKind>& kinds);

    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    size_t RowCount() const { return m_rows; }
    Column& operator[](int column) { return m_columns[static_cast<size_t>(column)]; }
    const Column& operator[](int column) const { return m_columns[static_cast<size_t>(column)]; }

    void AddColumn(StorageKind kind);  // filled with nulls up to RowCount
    // Every column must have received exactly one value since the last call.
    void CommitRow() { ++m_rows; }
    void EraseRow(size_t row);
    void Clear();
    void Reserve(size_t rows);
    size_t MemoryBytes() const;

private:
    std::vector<Column> m_columns;
    size_t m_rows = 0;
};

}  // namespace zelvar::data
