#pragma once
// The statements of the accounting interface: the detail that the grid lists and the summed
// statement that feeds the file, with the fields both datasets define.
#include "data/FieldTypes.h"

#include <QString>
#include <QStringList>
#include <span>

namespace zelvar::interface {

enum class FieldKind { String, FixedString, SmallInt, Integer, Float };

struct FieldDef {
    const char* name;
    FieldKind kind;
    int size;           // characters, for the text kinds
    const char* label;  // display label, UTF-8; empty when the field has none
    char alias;         // table alias of the column in the detail statement
};

// The dataset field type of a kind.
data::TFieldType FieldTypeOf(FieldKind kind);

// The detail statement's fields, in the order of its select list.
std::span<const FieldDef> DetailFields();
// The summed statement's fields.
std::span<const FieldDef> SummedFields();
// A field of the detail statement by name (upper case), or null.
const FieldDef* DetailField(const QString& name);
// An amount of the detail as the form shows it: two decimals and thousands separators of
// the session's number format.
QString DetailAmountText(double amount);

inline constexpr const char* kParamFecProc = "PDTFEC_PROC";
// Restricts both statements to the session's company, so that a database holding several
// companies never mixes their accounting in one import.
inline constexpr const char* kParamCodEmpr = "PSMCOD_EMPR";

// The detail statement, every line ended by CR LF.
QStringList DetailStatementLines();
QString DetailCommandText();

// The summed statement around a WHERE clause taken from the detail statement.
QStringList SummedStatementLines(const QString& sentenciaWhere);

}  // namespace zelvar::interface
