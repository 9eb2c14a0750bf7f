#pragma once
// Moving values between Variants, field types and column storage.
#include "data/RowSet.h"
#include "data/TFieldDef.h"
#include "util/Variant.h"

#include <QString>

namespace zelvar::data::detail {

util::Variant ColumnValue(const Column& column, TFieldType type, size_t row);
QString ColumnText(const Column& column, TFieldType type, size_t row);  // "" for null

// The value as the field stores it: converted to the field's type, texts cut to the
// field's size when cutTexts. Null and Empty give Null. A value that does not convert
// raises (EConvertError / EVariantTypeCastError).
util::Variant ConvertForField(const TFieldDef& def, const util::Variant& value, bool cutTexts);

void AppendValue(Column& column, TFieldType type, const util::Variant& value);
void StoreValue(Column& column, TFieldType type, size_t row, const util::Variant& value);

// The text of a value of the given field type, as AsString shows it.
QString ValueText(TFieldType type, const util::Variant& value);

// A copy of the column with its values converted from one field type to another.
Column ConvertColumn(const Column& source, TFieldType from, const TFieldDef& to);

}  // namespace zelvar::data::detail
