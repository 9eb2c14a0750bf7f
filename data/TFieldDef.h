#pragma once
// Field definitions: the structure of a dataset before it is open (persistent fields,
// CreateDataSet) and of a data packet.
#include "data/FieldTypes.h"

#include <QString>
#include <vector>

namespace zelvar::data {

struct TFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;       // characters of a string field; decimals of a BCD field
    int Precision = 0;  // total digits of a BCD field
    QString DisplayLabel;
    bool Required = false;
    bool ReadOnly = false;  // advisory: grids do not edit it; the layer does not refuse writes
    bool InKey = false;     // part of the key of generated statements
    bool InUpdate = true;   // written by generated statements
    bool Visible = true;
    // Auto-increment fields: the database numbers them and generated inserts leave them
    // out, unless ClientAutoIncrement is set; then the client numbers appended rows
    // from AutoIncrementSeed by AutoIncrementStep and the value is written.
    bool ClientAutoIncrement = false;
    int AutoIncrementSeed = 1;
    int AutoIncrementStep = 1;

    TFieldDef() = default;
    TFieldDef(QString name, TFieldType type, int size = 0, bool required = false)
        : Name(std::move(name)), DataType(type), Size(size), Required(required) {}
};

class TFieldDefs {
public:
    TFieldDef& Add(const QString& name, TFieldType type, int size = 0, bool required = false);
    TFieldDef& Add(const TFieldDef& def);
    void Clear() { m_defs.clear(); }
    int Count() const { return static_cast<int>(m_defs.size()); }
    bool IsEmpty() const { return m_defs.empty(); }
    // An index out of range raises EListError "List index out of bounds (%d)".
    TFieldDef& operator[](int index);
    const TFieldDef& operator[](int index) const;
    int IndexOf(const QString& name) const;  // case-insensitive; -1 when absent
    TFieldDef* Find(const QString& name);
    const TFieldDef* Find(const QString& name) const;
    const std::vector<TFieldDef>& Items() const { return m_defs; }
    std::vector<TFieldDef>::const_iterator begin() const { return m_defs.begin(); }
    std::vector<TFieldDef>::const_iterator end() const { return m_defs.end(); }

private:
    std::vector<TFieldDef> m_defs;
};

}  // namespace zelvar::data
