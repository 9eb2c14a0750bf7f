#pragma once
// A field of an open dataset: reads and writes the value of the current record.
// Conversions follow the platform: a null reads as 0 through the numeric getters, as ""
// through AsString and as date 0 through AsDateTime; AsVariant gives Null.
#include "data/TFieldDef.h"
#include "util/TDateTime.h"
#include "util/Variant.h"

#include <QString>
#include <memory>
#include <vector>

namespace zelvar::data {

class TDataSet;

class TField {
public:
    TField(TDataSet& dataSet, int index, TFieldDef def);

    const QString& FieldName() const { return m_def.Name; }
    TFieldType DataType() const { return m_def.DataType; }
    int Size() const { return m_def.Size; }
    int Precision() const { return m_def.Precision; }
    int Index() const { return m_index; }
    TDataSet& DataSet() const { return *m_dataSet; }
    const TFieldDef& Definition() const { return m_def; }

    // The label shown by grids; the field name when none was given.
    QString DisplayLabel() const { return m_def.DisplayLabel.isEmpty() ? m_def.Name : m_def.DisplayLabel; }
    void SetDisplayLabel(const QString& label) { m_def.DisplayLabel = label; }
    bool Required() const { return m_def.Required; }
    void SetRequired(bool value) { m_def.Required = value; }
    bool ReadOnly() const { return m_def.ReadOnly; }
    void SetReadOnly(bool value) { m_def.ReadOnly = value; }
    bool IsKey() const { return m_def.InKey; }
    void SetIsKey(bool value) { m_def.InKey = value; }
    bool InUpdate() const { return m_def.InUpdate; }
    void SetInUpdate(bool value) { m_def.InUpdate = value; }
    bool Visible() const { return m_def.Visible; }
    void SetVisible(bool value) { m_def.Visible = value; }

    bool IsAutoIncrement() const { return m_def.DataType == TFieldType::ftAutoInc; }
    // Makes an auto-increment field numbered on the client (seed and step of its
    // definition) and written by generated inserts.
    bool ClientAutoIncrement() const { return m_def.ClientAutoIncrement; }
    void SetClientAutoIncrement(bool value) { m_def.ClientAutoIncrement = value; }
    void SetAutoIncrementSeed(int seed) { m_def.AutoIncrementSeed = seed; }
    void SetAutoIncrementStep(int step) { m_def.AutoIncrementStep = step; }

    // Reading. A closed dataset raises EDatabaseError.
    bool IsNull() const;
    QString AsString() const;
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    util::TDateTime AsDateTime() const;
    bool AsBoolean() const;
    util::Variant AsVariant() const;
    util::Variant Value() const { return AsVariant(); }
    QString DisplayText() const { return AsString(); }

    // Writing needs the dataset in edit or insert state ("Dataset not in edit or insert
    // mode" otherwise). Texts longer than a string field's size are cut to it; a value
    // that does not convert raises EConvertError / EVariantTypeCastError.
    void SetAsString(const QString& value);
    void SetAsInteger(int32_t value);
    void SetAsLargeInt(int64_t value);
    void SetAsFloat(double value);
    void SetAsDateTime(util::TDateTime value);
    void SetAsBoolean(bool value);
    void SetAsVariant(const util::Variant& value);
    void SetValue(const util::Variant& value) { SetAsVariant(value); }
    void Clear();  // sets null

private:
    friend class TDataSet;
    TDataSet* m_dataSet;
    int m_index;
    TFieldDef m_def;
};

class TFields {
public:
    int Count() const { return static_cast<int>(m_fields.size()); }
    // An index out of range raises EListError "List index out of bounds (%d)".
    TField& operator[](int index) const;
    TField& FieldByName(const QString& name) const;  // EDatabaseError "Field 'X' not found"
    TField* FindField(const QString& name) const;    // case-insensitive; nullptr when absent
    int IndexOf(const QString& name) const;

private:
    friend class TDataSet;
    std::vector<std::unique_ptr<TField>> m_fields;
};

}  // namespace zelvar::data
