/*
 * Turns a field, an operator and typed text into a condition with a bound parameter, in two steps.
 * ReadConditionValue converts the text by the field's type and returns a refusal instead of
 * raising; BindCondition then builds the statement text around a parameter name, which
 * ConditionParamName can supply. Both steps check the operator against the one list in
 * ConditionOperators.
 */
#include "library/bookkeeping/QueryConditions.h"

#include "util/Exceptions.h"
#include "util/Format.h"

#include <cstdint>

namespace zelvar::bookkeeping {

namespace {

using data::TFieldType;

ConditionValue Read(util::Variant value) {
    ConditionValue read;
    read.value = std::move(value);
    return read;
}

// The value stays empty here, so a caller must look at the fault before using the value.
ConditionValue Refused(ConditionFault fault, const QString& refusal) {
    return {util::Variant(), fault, refusal};
}

// "el campo" or "el campo COD_CUEN", after whether the caller's message names the field.
QString TheField(const ConditionField& field) {
    return field.named.isEmpty() ? QStringLiteral("el campo") : QStringLiteral("el campo %1").arg(field.named);
}

bool IsDateType(TFieldType type) {
    return type == TFieldType::ftDate || type == TFieldType::ftDateTime || type == TFieldType::ftTimeStamp;
}

// The range of a whole-number field, so that a value never wraps when it is bound.
bool FitsInteger(TFieldType type, int64_t number) {
    // 40000 is refused for ftSmallint but fits ftWord, while -1 is the reverse. Types not listed,
    // such as ftLargeint, pass with the full 64-bit range.
    switch (type) {
        case TFieldType::ftSmallint:
            return number >= INT16_MIN && number <= INT16_MAX;
        case TFieldType::ftWord:
            return number >= 0 && number <= UINT16_MAX;
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc:
            return number >= INT32_MIN && number <= INT32_MAX;
        default:
            return true;
    }
}

}  // namespace

const QStringList& ConditionOperators() {
    static const QStringList ops = {QStringLiteral("="),   QStringLiteral("<>"), QStringLiteral("<"),
                                    QStringLiteral(">"),   QStringLiteral("<="), QStringLiteral(">="),
                                    QStringLiteral("LIKE")};
    return ops;
}

bool IsConditionOperator(const QString& op) {
    // The comparison is case-sensitive and exact, so "like" or "= " is refused.
    return ConditionOperators().contains(op);
}

ConditionValue ReadConditionValue(const ConditionField& field, const QString& op, const QString& text,
                                  const util::TFormatSettings& fs) {
    if (!IsConditionOperator(op))
        return Refused(ConditionFault::Operator, QStringLiteral("el operador %1 no es de la lista").arg(op));
    const bool like = op == QStringLiteral("LIKE");
    // Text is neither trimmed nor converted, so blanks count towards the size: " AB " has 4
    // characters and is refused for a field of 3.
    if (data::IsStringType(field.type)) {
        // A pattern may be longer than the field it matches.
        if (!like && field.size > 0 && text.size() > field.size)
            return Refused(
                ConditionFault::TooLong,
                QStringLiteral("%1 tiene a lo sumo %2 caracteres").arg(TheField(field), QString::number(field.size)));
        return Read(util::Variant(text));
    }
    // Text fields have returned above, so LIKE is refused here for every other type, before the
    // value is even read.
    if (like) return Refused(ConditionFault::LikeNotText, QStringLiteral("LIKE sólo se aplica a campos de texto"));
    const QString value = text.trimmed();
    if (data::IsIntegerType(field.type)) {
        int64_t number = 0;
        if (!util::TryStrToInt64(value, number))
            return Refused(ConditionFault::NotWhole,
                           QStringLiteral("el valor \"%1\" no es un número entero").arg(value));
        if (!FitsInteger(field.type, number))
            return Refused(ConditionFault::OutOfRange,
                           QStringLiteral("el valor %1 no cabe en %2").arg(QString::number(number), TheField(field)));
        // FitsInteger has already bounded the smaller types, so narrowing them to int loses
        // nothing; ftLargeint must keep its 64 bits.
        return Read(field.type == TFieldType::ftLargeint ? util::Variant(static_cast<long long>(number))
                                                         : util::Variant(static_cast<int>(number)));
    }
    if (data::IsFloatType(field.type)) {
        // The reader refuses nan and infinities, which no column holds.
        double number = 0;
        // Text that is empty or only blanks is refused as not a number, so it never turns into a
        // condition on 0.
        if (value.isEmpty() || !util::TryStrToDouble(value, number, fs))
            return Refused(ConditionFault::NotNumber, QStringLiteral("el valor \"%1\" no es un número").arg(value));
        return Read(util::Variant(number));
    }
    if (IsDateType(field.type)) {
        util::TDateTime date;
        if (!util::TryStrToDate(value, date, fs))
            return Refused(ConditionFault::NotDate, QStringLiteral("Fecha no Válida."));
        return Read(util::Variant(date));
    }
    // Field types in none of the groups above take the text as written, with no trimming and no
    // size check.
    return Read(util::Variant(text));
}

ConditionValue ReadConditionValue(const ConditionField& field, const QString& op, const QString& text) {
    static const util::TFormatSettings point;  // "." and dd/mm/yyyy
    return ReadConditionValue(field, op, text, point);
}

QString ConditionParamName(int n, const QString& field) {
    // The number keeps two conditions on one field apart: PQBE1_COD_CUEN and PQBE2_COD_CUEN can
    // carry different values.
    return QStringLiteral("PQBE%1_%2").arg(n).arg(field);
}

BoundCondition BindCondition(const QString& column, const QString& op, const QString& param, const util::Variant& value,
                             bool upperCase) {
    if (!IsConditionOperator(op))
        throw util::EConvertError(QStringLiteral("Condición no válida: el operador %1 no es de la lista").arg(op));
    QString left = column;
    QString right = QLatin1Char(':') + param;
    // Only string values are wrapped; numbers and dates keep both sides plain. COD_CUEN with "="
    // and PQBE1_COD_CUEN gives "UPPER(COD_CUEN) = UPPER(:PQBE1_COD_CUEN)".
    if (upperCase && value.Type() == util::VarType::String) {
        left = QStringLiteral("UPPER(%1)").arg(left);
        right = QStringLiteral("UPPER(%1)").arg(right);
    }
    // One arg call fills the three places in a single pass, so a "%2" inside a column expression
    // is not taken for a placeholder.
    return {QStringLiteral("%1 %2 %3").arg(left, op, right), param, value};
}

}  // namespace zelvar::bookkeeping
