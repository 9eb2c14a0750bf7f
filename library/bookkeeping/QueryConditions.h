#pragma once
// Conditions added after a statement's WHERE from a field, an operator and the text of a
// value: the operator is one of a fixed list, the value is typed as the field is, and the
// condition's text names a parameter that carries the value, so that no value ever becomes
// part of the statement.
#include "data/FieldTypes.h"
#include "util/FormatSettings.h"
#include "util/Variant.h"

#include <QString>
#include <QStringList>

namespace zelvar::bookkeeping {

// = <> < > <= >= LIKE, in the order they are offered.
const QStringList& ConditionOperators();
// One of the list, exactly as written there.
bool IsConditionOperator(const QString& op);

// The field a condition applies to.
struct ConditionField {
    data::TFieldType type = data::TFieldType::ftUnknown;
    int size = 0;  // characters of a text field; 0: no limit
    // The field as a refusal names it; empty when the caller's own message names it already.
    QString named;
};

// Why the text of a value does not read.
enum class ConditionFault { None, Operator, LikeNotText, TooLong, NotWhole, OutOfRange, NotNumber, NotDate };

struct ConditionValue {
    util::Variant value;
    ConditionFault fault = ConditionFault::None;
    QString refusal;  // what the user is told, when the fault is not None
};

// The value of a condition from its text, typed as the field: text as written (at most the
// field's size, unless LIKE); whole numbers within the field's range; numbers with fs's
// decimal separator, never nan nor infinite; dates in fs's short date format. Blanks around
// a number or a date are dropped. LIKE only on text.
ConditionValue ReadConditionValue(const ConditionField& field, const QString& op, const QString& text,
                                  const util::TFormatSettings& fs);
// With a point for decimals and dates as dd/mm/yyyy.
ConditionValue ReadConditionValue(const ConditionField& field, const QString& op, const QString& text);

// The parameter of the n-th condition (from 1) on a field: "PQBE<n>_<field>".
QString ConditionParamName(int n, const QString& field);

// A condition as statement text with the parameter that carries its value.
struct BoundCondition {
    QString text;  // "<column> <op> :<param>"
    QString param;
    util::Variant value;
};

// With upperCase a text value compares upper-cased on both sides:
// "UPPER(<column>) <op> UPPER(:<param>)". Raises util::EConvertError for an operator that is
// not of the list, so that nothing else reaches the statement.
BoundCondition BindCondition(const QString& column, const QString& op, const QString& param, const util::Variant& value,
                             bool upperCase = false);

}  // namespace zelvar::bookkeeping
