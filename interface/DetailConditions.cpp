/*
 * Turns a condition typed as text into a checked field, operator and typed value, and then into a
 * line for the statement's WHERE clause. ParseDetailCondition splits the text, looks the field up
 * in the detail list and has ReadConditionValue read the value by that field's type. Whatever does
 * not fit goes to Refuse, which throws.
 */
#include "interface/DetailConditions.h"

#include "interface/DetailQuery.h"
#include "library/bookkeeping/QueryConditions.h"
#include "util/Exceptions.h"

#include <QRegularExpression>

namespace zelvar::interface {

namespace {

[[noreturn]] void Refuse(const QString& text, const QString& why) {
    throw util::EConvertError(QStringLiteral("Condición no válida \"%1\": %2").arg(text, why));
}

QString KnownFields() {
    QStringList names;
    for (const FieldDef& f : DetailFields()) names << QString::fromLatin1(f.name);
    return names.join(QStringLiteral(", "));
}

}  // namespace

DetailCondition ParseDetailCondition(const QString& text) {
    // Field, operator (symbols, or LIKE between blanks), value; quotes around the value keep
    // its blanks.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*(<=|>=|<>|=|<|>|\s[Ll][Ii][Kk][Ee]\s)\s*(.*?)\s*$)"),
        QRegularExpression::DotMatchesEverythingOption);
    // For "cod_ccos >= 12" the groups are "cod_ccos", ">=" and "12". The two-character operators
    // come first in the pattern; otherwise ">=" would be read as ">" with the value "=12".
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        Refuse(text, QStringLiteral("se espera CAMPO OPERADOR VALOR, con operador = <> < > <= >= o LIKE"));

    DetailCondition condition;
    condition.field = m.captured(1).toUpper();
    // LIKE is captured together with the blank on each side, so it has to be trimmed.
    condition.op = m.captured(2).trimmed().toUpper();
    QString value = m.captured(3);
    // The size check keeps a lone quote from counting as both opening and closing one. '' passes
    // as an empty value.
    if (value.size() >= 2 && (value.front() == u'\'' || value.front() == u'"') && value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
    } else if (value.isEmpty()) {
        Refuse(text, QStringLiteral("falta el valor (un texto vacío se escribe '')"));
    } else if (value.front() == u'=' || value.front() == u'<' || value.front() == u'>' || value.front() == u'!') {
        // "==1" or "=>1" is a mistyped operator, not a value that starts with one; such a
        // value is written between quotes.
        Refuse(text, QStringLiteral("operador no válido; se espera = <> < > <= >= o LIKE"));
    }

    // The lookup is case-sensitive, so it relies on the upper-casing above.
    const FieldDef* field = DetailField(condition.field);
    if (!field)
        Refuse(text,
               QStringLiteral("el campo %1 no es de la consulta; campos: %2").arg(condition.field, KnownFields()));

    const bookkeeping::ConditionValue read =
        bookkeeping::ReadConditionValue({FieldTypeOf(field->kind), field->size, condition.field}, condition.op, value);
    if (read.fault != bookkeeping::ConditionFault::None) Refuse(text, read.refusal);
    condition.value = read.value;
    return condition;
}

QString ConditionParamName(int n, const DetailCondition& condition) {
    return bookkeeping::ConditionParamName(n, condition.field);
}

QString ConditionLine(const DetailCondition& condition, const QString& paramName) {
    const FieldDef* field = DetailField(condition.field);
    // A field that ParseDetailCondition accepted is in the list; the fallback to A serves
    // conditions built otherwise.
    const QChar alias = field ? QChar::fromLatin1(field->alias) : QChar(u'A');
    const QString column = QStringLiteral("%1.%2").arg(alias).arg(condition.field);
    return QStringLiteral("   AND ") +
           bookkeeping::BindCondition(column, condition.op, paramName, condition.value).text;
}

}  // namespace zelvar::interface
