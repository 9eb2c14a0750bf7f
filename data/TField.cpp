/*
 * Converts between the value of the current record and the types callers ask for. A getter takes
 * the pending edit value when there is one, otherwise the cell in the cursor's storage row, and
 * falls back to null, zero or empty text when there is no current record. The typed setters pass
 * through SetAsVariant into the dataset's edit buffer, so nothing reaches storage before Post.
 * TFields finds the fields by position or name.
 */
#include "data/TField.h"

#include "data/DataErrors.h"
#include "data/FieldValues.h"
#include "data/TDataSet.h"
#include "util/Exceptions.h"
#include "util/Format.h"

#include <cmath>

namespace zelvar::data {

using util::TDateTime;
using util::Variant;

namespace {

// A value the field's type could not hold when it was read (text in a numeric column, a
// number out of range) raises where it is used, as a conversion would.
void CheckStored(const Column& column, size_t row, const QString& field) {
    // AsLargeInt and AsFloat call this before their null test, so an invalid cell raises instead
    // of passing for null.
    if (const QString* invalid = column.InvalidAt(row))
        throw util::EConvertError(
            QStringLiteral("El valor \"%1\" no es válido para el campo %2.").arg(*invalid, field));
}

}  // namespace

TField::TField(TDataSet& dataSet, int index, TFieldDef def)
    : m_dataSet(&dataSet), m_index(index), m_def(std::move(def)) {}

bool TField::IsNull() const {
    if (const Variant* p = m_dataSet->PendingValue(m_index)) return p->IsEmptyOrNull();
    size_t row = 0;
    if (!m_dataSet->CurrentRow(row)) return true;
    return m_dataSet->m_rows[m_index].IsNull(row);
}

QString TField::AsString() const {
    if (const Variant* p = m_dataSet->PendingValue(m_index)) return detail::ValueText(m_def.DataType, *p);
    size_t row = 0;
    if (!m_dataSet->CurrentRow(row)) return QString();
    CheckStored(m_dataSet->m_rows[m_index], row, m_def.Name);
    return detail::ColumnText(m_dataSet->m_rows[m_index], m_def.DataType, row);
}

Variant TField::AsVariant() const {
    // An Empty variant in the buffer is turned into Null, so callers meet a single form of missing
    // value.
    if (const Variant* p = m_dataSet->PendingValue(m_index)) return p->IsEmpty() ? Variant::Null() : *p;
    size_t row = 0;
    if (!m_dataSet->CurrentRow(row)) return Variant::Null();
    CheckStored(m_dataSet->m_rows[m_index], row, m_def.Name);
    return detail::ColumnValue(m_dataSet->m_rows[m_index], m_def.DataType, row);
}

int64_t TField::AsLargeInt() const {
    // This branch repeats the rules of the switch below for a value still in the edit buffer. Keep
    // the two in step, or a field would read differently before and after Post.
    if (const Variant* p = m_dataSet->PendingValue(m_index)) {
        if (p->IsEmptyOrNull()) return 0;
        if (IsStringType(m_def.DataType)) return util::StrToInt64(p->AsString());
        // Rounds to the nearest integer, halves to even in the default rounding mode: 2.5 gives 2
        // and 3.5 gives 4.
        if (IsFloatType(m_def.DataType)) return static_cast<int64_t>(std::nearbyint(p->AsDouble()));
        // Dates are cut, not rounded, so an afternoon time does not count as the next day:
        // 45000.75 gives 45000.
        if (IsDateTimeType(m_def.DataType)) return static_cast<int64_t>(std::trunc(p->AsDouble()));
        return p->AsInt64();
    }
    size_t row = 0;
    if (!m_dataSet->CurrentRow(row)) return 0;
    CheckStored(m_dataSet->m_rows[m_index], row, m_def.Name);
    const Column& c = m_dataSet->m_rows[m_index];
    if (c.IsNull(row)) return 0;
    switch (c.Kind()) {
        case StorageKind::String:
            return util::StrToInt64(c.StringAt(row));
        case StorageKind::Float:
            return static_cast<int64_t>(std::nearbyint(c.FloatAt(row)));
        case StorageKind::Date:
            return static_cast<int64_t>(std::trunc(c.FloatAt(row)));
        default:
            return c.IntAt(row);
    }
}

int32_t TField::AsInteger() const {
    if (IsStringType(m_def.DataType)) {
        const QString text = AsString();
        // A null text reads as 0, while an empty text that is not null still goes to StrToInt.
        return text.isEmpty() && IsNull() ? 0 : util::StrToInt(text);
    }
    return static_cast<int32_t>(AsLargeInt());
}

double TField::AsFloat() const {
    if (const Variant* p = m_dataSet->PendingValue(m_index)) {
        if (p->IsEmptyOrNull()) return 0.0;
        if (IsStringType(m_def.DataType)) return static_cast<double>(util::StrToFloat(p->AsString()));
        return p->AsDouble();
    }
    size_t row = 0;
    if (!m_dataSet->CurrentRow(row)) return 0.0;
    CheckStored(m_dataSet->m_rows[m_index], row, m_def.Name);
    const Column& c = m_dataSet->m_rows[m_index];
    if (c.IsNull(row)) return 0.0;
    if (c.Kind() == StorageKind::String) return static_cast<double>(util::StrToFloat(c.StringAt(row)));
    return c.FloatAt(row);
}

TDateTime TField::AsDateTime() const {
    if (IsNull()) return TDateTime();
    if (IsStringType(m_def.DataType)) return util::StrToDateTime(AsString());
    return TDateTime(AsFloat());
}

bool TField::AsBoolean() const {
    if (IsNull()) return false;
    if (IsStringType(m_def.DataType)) return Variant(AsString()).AsBoolean();
    // Any nonzero number is true, 0.5 included.
    return AsFloat() != 0.0;
}

void TField::SetAsVariant(const Variant& value) {
    // The conversion runs first, so a value that does not convert raises before the buffer is
    // touched and the former pending value stays.
    m_dataSet->SetPendingValue(m_index, detail::ConvertForField(m_def, value, true));
}

void TField::SetAsString(const QString& value) {
    const TFieldType t = m_def.DataType;
    // String fields come first because an empty text is a value for them, while for the other
    // types it means null: "" given to an integer field ends in Clear.
    if (IsStringType(t)) {
        SetAsVariant(Variant(value));
    } else if (value.isEmpty()) {
        Clear();
    } else if (IsIntegerType(t)) {
        SetAsVariant(Variant(static_cast<long long>(util::StrToInt64(value))));
    } else if (IsFloatType(t)) {
        SetAsVariant(Variant(static_cast<double>(util::StrToFloat(value))));
    } else if (IsDateTimeType(t)) {
        SetAsVariant(Variant(util::StrToDateTime(value)));
    } else {
        SetAsVariant(Variant(value));
    }
}

void TField::SetAsInteger(int32_t value) {
    SetAsVariant(Variant(static_cast<int>(value)));
}
void TField::SetAsLargeInt(int64_t value) {
    SetAsVariant(Variant(static_cast<long long>(value)));
}
void TField::SetAsFloat(double value) {
    SetAsVariant(Variant(value));
}
void TField::SetAsDateTime(TDateTime value) {
    SetAsVariant(Variant(value));
}
void TField::SetAsBoolean(bool value) {
    SetAsVariant(Variant(value));
}
void TField::Clear() {
    // Null goes in without conversion; a required field cleared here is refused later, by Post.
    m_dataSet->SetPendingValue(m_index, Variant::Null());
}

TField& TFields::operator[](int index) const {
    if (index < 0 || index >= Count()) detail::ThrowListIndex(index);
    return *m_fields[static_cast<size_t>(index)];
}

int TFields::IndexOf(const QString& name) const {
    // When two fields share a name, the one with the lower index is found.
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i]->FieldName().compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

TField* TFields::FindField(const QString& name) const {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : m_fields[static_cast<size_t>(i)].get();
}

// The reference stays usable after a reopen as long as the new result still has a field of that
// name, because BuildFields reuses the object.
TField& TFields::FieldByName(const QString& name) const {
    if (TField* f = FindField(name)) return *f;
    detail::ThrowFieldNotFound(name);
}

}  // namespace zelvar::data
