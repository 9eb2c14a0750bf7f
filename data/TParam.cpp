/*
 * Stores query parameters as a variant plus a separate data type, and finds them by name or index.
 * The typed setters overwrite both parts, while SetAsVariant fills in the type only if none is
 * set. Name lookups go through FindParam, a linear search ignoring case, on which Rebuild and
 * AssignValues also rely to match parameters between lists.
 */
#include "data/TParam.h"

#include "data/DataErrors.h"

#include <cmath>

namespace zelvar::data {

using util::Variant;
using util::VarType;

namespace {

// Gives the field type for an untyped parameter. Dates become ftDateTime, not ftDate, so a time of
// day is not ruled out. Kinds not listed give ftUnknown, which leaves the parameter open to a type
// from a later value.
TFieldType TypeOfVariant(VarType type) {
    switch (type) {
        case VarType::SmallInt:
            return TFieldType::ftSmallint;
        case VarType::Integer:
        case VarType::ShortInt:
        case VarType::Byte:
            return TFieldType::ftInteger;
        case VarType::Word:
            return TFieldType::ftWord;
        case VarType::LongWord:
        case VarType::Int64:
        case VarType::UInt64:
            return TFieldType::ftLargeint;
        case VarType::Single:
        case VarType::Double:
            return TFieldType::ftFloat;
        case VarType::Currency:
            return TFieldType::ftCurrency;
        case VarType::Date:
            return TFieldType::ftDateTime;
        case VarType::Boolean:
            return TFieldType::ftBoolean;
        case VarType::String:
            return TFieldType::ftString;
        default:
            return TFieldType::ftUnknown;
    }
}

}  // namespace

void TParam::SetAsString(const QString& value) {
    m_dataType = TFieldType::ftString;
    m_value = Variant(value);
}
void TParam::SetAsInteger(int32_t value) {
    m_dataType = TFieldType::ftInteger;
    m_value = Variant(static_cast<int>(value));
}
void TParam::SetAsSmallInt(int16_t value) {
    m_dataType = TFieldType::ftSmallint;
    m_value = Variant(static_cast<short>(value));
}
void TParam::SetAsLargeInt(int64_t value) {
    m_dataType = TFieldType::ftLargeint;
    m_value = Variant(static_cast<long long>(value));
}
void TParam::SetAsFloat(double value) {
    m_dataType = TFieldType::ftFloat;
    m_value = Variant(value);
}
void TParam::SetAsCurrency(double value) {
    m_dataType = TFieldType::ftCurrency;
    // The variant holds a plain double; only the data type tells a currency from a float.
    m_value = Variant(value);
}
void TParam::SetAsDate(util::TDateTime value) {
    m_dataType = TFieldType::ftDate;
    // The whole part is the day and the fraction the time, so 45000.75 is stored as 45000.0.
    m_value = Variant(util::TDateTime(std::trunc(value.Value)));
}
void TParam::SetAsDateTime(util::TDateTime value) {
    m_dataType = TFieldType::ftDateTime;
    m_value = Variant(value);
}
void TParam::SetAsBoolean(bool value) {
    m_dataType = TFieldType::ftBoolean;
    m_value = Variant(value);
}

void TParam::SetAsVariant(const Variant& value) {
    // A type already set stays: an integer given to an ftString parameter is stored as an integer
    // variant under ftString.
    if (m_dataType == TFieldType::ftUnknown) m_dataType = TypeOfVariant(value.Type());
    // An empty variant is turned into Null, so a missing value is stored in one form only.
    m_value = value.IsEmpty() ? Variant::Null() : value;
}

QString TParam::AsString() const {
    return IsNull() ? QString() : m_value.AsString();
}
int32_t TParam::AsInteger() const {
    return IsNull() ? 0 : m_value.AsInteger();
}
double TParam::AsFloat() const {
    return IsNull() ? 0.0 : m_value.AsDouble();
}
util::TDateTime TParam::AsDateTime() const {
    return IsNull() ? util::TDateTime() : m_value.AsDate();
}

TParam& TParams::operator[](int index) {
    if (index < 0 || index >= Count()) detail::ThrowListIndex(index);
    return m_items[static_cast<size_t>(index)];
}

const TParam& TParams::operator[](int index) const {
    if (index < 0 || index >= Count()) detail::ThrowListIndex(index);
    return m_items[static_cast<size_t>(index)];
}

// Returns the first match. The pointer refers to an element of the vector, so CreateParam, Rebuild
// or Clear can invalidate it.
TParam* TParams::FindParam(const QString& name) {
    for (auto& p : m_items)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

const TParam* TParams::FindParam(const QString& name) const {
    for (const auto& p : m_items)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

TParam& TParams::ParamByName(const QString& name) {
    if (TParam* p = FindParam(name)) return *p;
    detail::ThrowParamNotFound(name);
}

const TParam& TParams::ParamByName(const QString& name) const {
    if (const TParam* p = FindParam(name)) return *p;
    detail::ThrowParamNotFound(name);
}

TParam& TParams::CreateParam(TFieldType type, const QString& name, TParamType kind) {
    // No check for a repeated name: a second parameter of the same name is reachable by index, but
    // name lookups stop at the first.
    m_items.emplace_back(name, kind);
    m_items.back().SetDataType(type);
    return m_items.back();
}

// Builds the new list aside, because FindParam must still see the old parameters while names are
// matched. With A=1 and B=2, the names "b" and "C" give b=2 and a null C, and A is dropped. A name
// listed twice yields two parameters with the same old value.
void TParams::Rebuild(const QStringList& names) {
    std::vector<TParam> rebuilt;
    rebuilt.reserve(static_cast<size_t>(names.size()));
    for (const QString& name : names) {
        if (const TParam* old = FindParam(name)) {
            rebuilt.push_back(*old);
            // The match ignores case, so the copy takes the spelling of the new list.
            rebuilt.back().SetName(name);
        } else {
            rebuilt.emplace_back(name);
        }
    }
    m_items = std::move(rebuilt);
}

void TParams::AssignValues(const TParams& other) {
    for (auto& p : m_items) {
        if (const TParam* src = other.FindParam(p.Name())) {
            // The assignment below replaces the whole parameter, type and kind included, so the
            // name is saved first to keep this list's spelling. Parameters without a match in the
            // other list keep what they had.
            const QString name = p.Name();
            p = *src;
            p.SetName(name);
        }
    }
}

}  // namespace zelvar::data
