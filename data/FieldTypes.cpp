/*
 * Maps field types to their printable names and sorts them into groups: text, memo, integer,
 * float, and date or time. The functions only look at the enum value and share no state, so they
 * can be called in any order. The memo group lies inside the text group; the others do not
 * overlap. ftUnknown, ftBoolean and ftBlob belong to no group, so callers must handle them on
 * their own.
 */
#include "data/FieldTypes.h"

namespace zelvar::data {

QString FieldTypeName(TFieldType type) {
    // No default label, so a compiler with switch warnings on reports an enumerator that has no
    // name here.
    switch (type) {
        case TFieldType::ftUnknown:
            return QStringLiteral("ftUnknown");
        case TFieldType::ftString:
            return QStringLiteral("ftString");
        case TFieldType::ftFixedChar:
            return QStringLiteral("ftFixedChar");
        case TFieldType::ftWideString:
            return QStringLiteral("ftWideString");
        case TFieldType::ftSmallint:
            return QStringLiteral("ftSmallint");
        case TFieldType::ftInteger:
            return QStringLiteral("ftInteger");
        case TFieldType::ftWord:
            return QStringLiteral("ftWord");
        case TFieldType::ftLargeint:
            return QStringLiteral("ftLargeint");
        case TFieldType::ftAutoInc:
            return QStringLiteral("ftAutoInc");
        case TFieldType::ftBoolean:
            return QStringLiteral("ftBoolean");
        case TFieldType::ftFloat:
            return QStringLiteral("ftFloat");
        case TFieldType::ftCurrency:
            return QStringLiteral("ftCurrency");
        case TFieldType::ftBCD:
            return QStringLiteral("ftBCD");
        case TFieldType::ftFMTBcd:
            return QStringLiteral("ftFMTBcd");
        case TFieldType::ftDate:
            return QStringLiteral("ftDate");
        case TFieldType::ftTime:
            return QStringLiteral("ftTime");
        case TFieldType::ftDateTime:
            return QStringLiteral("ftDateTime");
        case TFieldType::ftTimeStamp:
            return QStringLiteral("ftTimeStamp");
        case TFieldType::ftMemo:
            return QStringLiteral("ftMemo");
        case TFieldType::ftWideMemo:
            return QStringLiteral("ftWideMemo");
        case TFieldType::ftBlob:
            return QStringLiteral("ftBlob");
    }
    // Reached only by a number outside the enum, such as a bad cast.
    return QStringLiteral("ftUnknown");
}

// Memos count as text, so code that limits text length must ask IsMemoType too, as ConvertForField
// does before cutting.
bool IsStringType(TFieldType type) {
    return type == TFieldType::ftString || type == TFieldType::ftFixedChar || type == TFieldType::ftWideString ||
           IsMemoType(type);
}

bool IsMemoType(TFieldType type) {
    return type == TFieldType::ftMemo || type == TFieldType::ftWideMemo;
}

bool IsIntegerType(TFieldType type) {
    return type == TFieldType::ftSmallint || type == TFieldType::ftInteger || type == TFieldType::ftWord ||
           type == TFieldType::ftLargeint || type == TFieldType::ftAutoInc;
}

// Currency and both BCD kinds belong here because ConvertForField turns them into doubles.
bool IsFloatType(TFieldType type) {
    return type == TFieldType::ftFloat || type == TFieldType::ftCurrency || type == TFieldType::ftBCD ||
           type == TFieldType::ftFMTBcd;
}

bool IsDateTimeType(TFieldType type) {
    return type == TFieldType::ftDate || type == TFieldType::ftTime || type == TFieldType::ftDateTime ||
           type == TFieldType::ftTimeStamp;
}

}  // namespace zelvar::data
