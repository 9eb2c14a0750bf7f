#pragma once
// Conditions on the detail statement given as text ("COD_CUEN=250505", "NOM_TNOM LIKE Q%"):
// the field must be one of the detail's fields and the operator one of a fixed list; the
// value is never pasted into the statement, it travels as a parameter.
#include "util/Variant.h"

#include <QString>
#include <vector>

namespace zelvar::interface {

struct DetailCondition {
    QString field;        // as in the detail statement, upper case
    QString op;           // = <> < > <= >= LIKE
    util::Variant value;  // typed after the field
};

// Raises util::EConvertError with a message for the user when the text does not read.
DetailCondition ParseDetailCondition(const QString& text);

// "   AND <alias>.<field> <op> :<paramName>"
QString ConditionLine(const DetailCondition& condition, const QString& paramName);

// The parameter name of the n-th condition (from 1).
QString ConditionParamName(int n, const DetailCondition& condition);

}  // namespace zelvar::interface
