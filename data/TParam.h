#pragma once
// Query parameters: by name (case-insensitive) and by index.
#include "data/FieldTypes.h"
#include "util/TDateTime.h"
#include "util/Variant.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace zelvar::data {

class TParam {
public:
    TParam() = default;
    explicit TParam(QString name, TParamType kind = TParamType::ptInput) : m_name(std::move(name)), m_kind(kind) {}

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    TFieldType DataType() const { return m_dataType; }
    void SetDataType(TFieldType type) { m_dataType = type; }
    TParamType ParamType() const { return m_kind; }
    void SetParamType(TParamType kind) { m_kind = kind; }

    // Null until a value is given; Clear makes it null again and keeps the data type.
    bool IsNull() const { return m_value.IsEmptyOrNull(); }
    void Clear() { m_value = util::Variant::Null(); }

    // Each setter also fixes the data type.
    void SetAsString(const QString& value);
    void SetAsInteger(int32_t value);
    void SetAsSmallInt(int16_t value);
    void SetAsLargeInt(int64_t value);
    void SetAsFloat(double value);
    void SetAsCurrency(double value);
    void SetAsDate(util::TDateTime value);  // time of day dropped
    void SetAsDateTime(util::TDateTime value);
    void SetAsBoolean(bool value);
    // A parameter without a data type takes it from the value's variant type.
    void SetAsVariant(const util::Variant& value);
    void SetValue(const util::Variant& value) { SetAsVariant(value); }

    // Getters convert by the platform's variant rules; a null reads as 0 and "".
    QString AsString() const;
    int32_t AsInteger() const;
    double AsFloat() const;
    util::TDateTime AsDateTime() const;
    const util::Variant& AsVariant() const { return m_value; }
    const util::Variant& Value() const { return m_value; }

private:
    QString m_name;
    TFieldType m_dataType = TFieldType::ftUnknown;
    TParamType m_kind = TParamType::ptInput;
    util::Variant m_value = util::Variant::Null();
};

class TParams {
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    // An index out of range raises EListError "List index out of bounds (%d)".
    TParam& operator[](int index);
    const TParam& operator[](int index) const;
    TParam& Items(int index) { return (*this)[index]; }
    TParam& ParamByName(const QString& name);  // EDatabaseError "Parameter 'X' not found"
    const TParam& ParamByName(const QString& name) const;
    TParam* FindParam(const QString& name);  // nullptr when absent
    const TParam* FindParam(const QString& name) const;
    TParam& CreateParam(TFieldType type, const QString& name, TParamType kind = TParamType::ptInput);
    void Clear() { m_items.clear(); }
    // Replaces the list by the given names, keeping the value, type and kind of
    // parameters whose name stays.
    void Rebuild(const QStringList& names);
    // Copies the values of same-named parameters of another list.
    void AssignValues(const TParams& other);
    const std::vector<TParam>& List() const { return m_items; }
    std::vector<TParam>::const_iterator begin() const { return m_items.begin(); }
    std::vector<TParam>::const_iterator end() const { return m_items.end(); }

private:
    std::vector<TParam> m_items;
};

}  // namespace zelvar::data
