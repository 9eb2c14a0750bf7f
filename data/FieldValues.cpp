/*
 * Converts cell values between three forms: a Variant, a typed cell of a column, and text for
 * display. The storage kind of a column decides how a cell is read and written; the field type is
 * needed beside it because the date types share one kind and differ in the part they keep and
 * show. ConvertColumn chains the other functions to rebuild a whole column for another field type:
 * it reads a cell with ColumnValue, adapts it with ConvertForField and writes it with AppendValue.
 * No state is kept between calls.
 */
#include "data/FieldValues.h"

#include "util/Exceptions.h"
#include "util/Format.h"
#include "util/FormatSettings.h"

#include <cmath>

namespace zelvar::data::detail {

using util::TDateTime;
using util::Variant;

namespace {

// Only reached for values of Date storage, so the default branch stands for ftDateTime and
// ftTimeStamp, which show both date and time.
QString DateText(TFieldType type, double value) {
    const util::TFormatSettings& fs = util::FormatSettings();
    switch (type) {
        case TFieldType::ftDate:
            return util::FormatDateTime(fs.ShortDateFormat, TDateTime(value));
        case TFieldType::ftTime:
            return util::FormatDateTime(fs.LongTimeFormat, TDateTime(value));
        default:
            return util::FormatDateTime(QStringLiteral("c"), TDateTime(value));
    }
}

// Cuts a date-time to the part its field keeps: 45000.75 becomes 45000 for ftDate and 0.75 for
// ftTime. fabs keeps the time of day positive when the number is negative, so -1.25 gives 0.25.
// AppendValue and StoreValue apply this again, which changes nothing in a value already cut.
double DateForField(TFieldType type, double value) {
    if (type == TFieldType::ftDate) return std::trunc(value);
    if (type == TFieldType::ftTime) return std::fabs(value - std::trunc(value));
    return value;
}

}  // namespace

// The Variant takes its type from the column's storage kind, not from the field type. The null
// test comes first, so a null cell is never read as a number or text.
Variant ColumnValue(const Column& column, TFieldType type, size_t row) {
    if (column.IsNull(row)) return Variant::Null();
    switch (column.Kind()) {
        case StorageKind::Int16:
            return Variant(static_cast<short>(column.IntAt(row)));
        case StorageKind::UInt16:
            return Variant(static_cast<unsigned short>(column.IntAt(row)));
        case StorageKind::Int32:
            return Variant(static_cast<int>(column.IntAt(row)));
        case StorageKind::Int64:
            return Variant(static_cast<long long>(column.IntAt(row)));
        case StorageKind::Float:
            return Variant(column.FloatAt(row));
        case StorageKind::Date:
            return Variant(TDateTime(column.FloatAt(row)));
        case StorageKind::Bool:
            return Variant(column.IntAt(row) != 0);
        case StorageKind::String:
            return Variant(column.StringAt(row));
    }
    (void)type;
    return Variant::Null();
}

// Must show a cell as ValueText shows a Variant of the same field; a change of format in one
// belongs in the other too. The default branch serves the four integer kinds.
QString ColumnText(const Column& column, TFieldType type, size_t row) {
    if (column.IsNull(row)) return QString();
    switch (column.Kind()) {
        case StorageKind::String:
            return column.StringAt(row);
        case StorageKind::Float:
            return util::FloatToStr(column.FloatAt(row));
        case StorageKind::Date:
            return DateText(type, column.FloatAt(row));
        case StorageKind::Bool:
            return column.IntAt(row) != 0 ? QStringLiteral("True") : QStringLiteral("False");
        default:
            return QString::number(column.IntAt(row));
    }
}

// With no column at hand, the storage kind is derived from the field type.
QString ValueText(TFieldType type, const Variant& value) {
    if (value.IsEmptyOrNull()) return QString();
    switch (StorageKindFor(type)) {
        case StorageKind::String:
            return value.AsString();
        case StorageKind::Float:
            return util::FloatToStr(value.AsDouble());
        case StorageKind::Date:
            return DateText(type, value.AsDouble());
        case StorageKind::Bool:
            return value.AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
        default:
            return QString::number(value.AsInt64());
    }
}

// The integer casts do not test the range, so a caller that must not wrap checks first, as
// ConvertColumn does with FitsKind.
Variant ConvertForField(const TFieldDef& def, const Variant& value, bool cutTexts) {
    if (value.IsEmptyOrNull()) return Variant::Null();
    switch (def.DataType) {
        case TFieldType::ftSmallint:
            return Variant(static_cast<short>(value.AsInteger()));
        case TFieldType::ftWord:
            return Variant(static_cast<unsigned short>(value.AsInteger()));
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc:
            return Variant(static_cast<int>(value.AsInteger()));
        case TFieldType::ftLargeint:
            return Variant(static_cast<long long>(value.AsInt64()));
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD:
        case TFieldType::ftFMTBcd:
            return Variant(value.AsDouble());
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp: {
            // Text is parsed with StrToDateTime, while other types go through AsDate; both give
            // the day number that DateForField then cuts.
            const double d = value.Type() == util::VarType::String ? util::StrToDateTime(value.AsString()).Value
                                                                   : value.AsDate().Value;
            return Variant(TDateTime(DateForField(def.DataType, d)));
        }
        case TFieldType::ftBoolean:
            return Variant(value.AsBoolean());
        default: {
            QString text = value.Type() == util::VarType::String ? value.AsString() : value.ToString();
            // A Size of 0 means no limit, and memos are never cut. With Size 3 the text "ABCDE" is
            // stored as "ABC". Size is compared with QString's length, which counts UTF-16 units.
            if (cutTexts && def.Size > 0 && !IsMemoType(def.DataType) && text.size() > def.Size)
                text.truncate(def.Size);
            return Variant(text);
        }
    }
}

// Writes by the column's kind and uses the field type only to cut dates. It does not parse date
// texts or cut strings to the field's size; ConvertForField does both beforehand.
void AppendValue(Column& column, TFieldType type, const Variant& value) {
    if (value.IsEmptyOrNull()) {
        column.AppendNull();
        return;
    }
    switch (column.Kind()) {
        case StorageKind::String:
            column.AppendString(value.AsString());
            break;
        case StorageKind::Float:
            column.AppendFloat(value.AsDouble());
            break;
        case StorageKind::Date:
            column.AppendFloat(DateForField(type, value.AsDate().Value));
            break;
        case StorageKind::Bool:
            column.AppendInt(value.AsBoolean() ? 1 : 0);
            break;
        default:
            column.AppendInt(value.AsInt64());
            break;
    }
}

// Overwrites the cell of an existing row under the same rules as AppendValue. The two switches
// must stay alike, or a value would be stored differently when edited than when first added.
void StoreValue(Column& column, TFieldType type, size_t row, const Variant& value) {
    if (value.IsEmptyOrNull()) {
        column.SetNull(row);
        return;
    }
    switch (column.Kind()) {
        case StorageKind::String:
            column.SetString(row, value.AsString());
            break;
        case StorageKind::Float:
            column.SetFloat(row, value.AsDouble());
            break;
        case StorageKind::Date:
            column.SetFloat(row, DateForField(type, value.AsDate().Value));
            break;
        case StorageKind::Bool:
            column.SetInt(row, value.AsBoolean() ? 1 : 0);
            break;
        default:
            column.SetInt(row, value.AsInt64());
            break;
    }
}

namespace {

// The range of an integer kind; a value outside it would wrap.
bool FitsKind(StorageKind kind, long double value) {
    // The limits of the three smaller kinds lie half a unit outside their range, so a number that
    // rounds into it still passes: for Int16, 32767.4 fits and 32767.5 does not. The upper limit
    // of Int64 is exclusive because 9223372036854775808 is one more than the largest int64. Kinds
    // without a case, such as Bool, have no limit here.
    switch (kind) {
        case StorageKind::Int16:
            return value >= -32768.5L && value < 32767.5L;
        case StorageKind::UInt16:
            return value > -0.5L && value < 65535.5L;
        case StorageKind::Int32:
            return value >= -2147483648.5L && value < 2147483647.5L;
        case StorageKind::Int64:
            return value >= -9223372036854775808.0L && value < 9223372036854775808.0L;
        default:
            return true;
    }
}

}  // namespace

// Each pass of the loop appends exactly one cell, be it a value, a null or an invalid mark, so row
// numbers mean the same in the source and in the result.
Column ConvertColumn(const Column& source, TFieldType from, const TFieldDef& to) {
    Column out(StorageKindFor(to.DataType));
    const size_t n = source.Size();
    out.Reserve(n);
    const StorageKind sk = source.Kind();
    const StorageKind tk = out.Kind();
    // Bool counts as an integer on both sides here, so such cells are copied as numbers without a
    // Variant. A 5 copied into a Bool column still reads as true, since readers test for not zero.
    const bool intToInt = sk != StorageKind::String && sk != StorageKind::Float && sk != StorageKind::Date &&
                          tk != StorageKind::String && tk != StorageKind::Float && tk != StorageKind::Date;
    // Bool is left out here, so a text or float going to a Bool field skips the fraction and range
    // tests and is left to AsBoolean.
    const bool toInteger =
        tk != StorageKind::String && tk != StorageKind::Float && tk != StorageKind::Date && tk != StorageKind::Bool;
    for (size_t r = 0; r < n; ++r) {
        // Tested before the null check and before any conversion, so that a cell already marked
        // invalid carries its original text along through further conversions.
        if (const QString* invalid = source.InvalidAt(r)) {
            out.AppendInvalid(*invalid);
        } else if (source.IsNull(r)) {
            out.AppendNull();
        } else if (intToInt) {
            // 70000 going to a 16-bit field fails FitsKind and is kept as the invalid text
            // "70000"; 300 is copied as it is.
            const int64_t v = source.IntAt(r);
            if (FitsKind(tk, static_cast<long double>(v)))
                out.AppendInt(v);
            else
                out.AppendInvalid(QString::number(v));
        } else if (tk == StorageKind::String) {
            // The text is taken over at full length; to.Size is not applied.
            out.AppendString(ColumnText(source, from, r));
        } else {
            // A value the field cannot hold is kept as such, not wrapped or dropped: reading
            // it raises, so one bad row fails alone.
            try {
                // Only String, Float and Date sources get here for a whole-number target. A date
                // may have a fraction, its time of day, and is not refused for it; a float or text
                // with one is.
                const Variant value = ColumnValue(source, from, r);
                if (toInteger) {
                    const long double number = value.Type() == util::VarType::String
                                                   ? util::StrToFloat(value.AsString())
                                                   : static_cast<long double>(value.AsDouble());
                    // 3.7 is neither 3 nor 4 of a whole-number field.
                    const bool fraction = value.Type() != util::VarType::Date && std::truncl(number) != number;
                    // The finite test refuses infinity and NaN, which have no whole-number form.
                    if (!std::isfinite(number) || !FitsKind(tk, number) || fraction) {
                        out.AppendInvalid(ColumnText(source, from, r));
                        continue;
                    }
                } else if (tk == StorageKind::Float && value.Type() == util::VarType::Int64) {
                    // A whole number beyond a double's 53 bits would be read as another one.
                    const int64_t v = value.AsInt64();
                    // The value is cast to double and back: 9007199254740993 returns as
                    // 9007199254740992, so it is kept as invalid text, while 9007199254740992
                    // passes. Magnitudes from 9.2e18 up are refused outright, near the end of the
                    // int64 range.
                    if (static_cast<int64_t>(static_cast<double>(v)) != v || std::fabs(double(v)) >= 9.2e18) {
                        out.AppendInvalid(QString::number(v));
                        continue;
                    }
                }
                AppendValue(out, to.DataType, ConvertForField(to, value, false));
            } catch (const util::Exception&) {
                // The text is read again from the source, so it shows what the cell held before
                // the failed conversion. Exceptions of other kinds end the whole conversion.
                out.AppendInvalid(ColumnText(source, from, r));
            }
        }
    }
    return out;
}

}  // namespace zelvar::data::detail
