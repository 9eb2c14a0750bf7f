#include "interface/DetailConditions.h"

#include "interface/DetailQuery.h"
#include "util/Exceptions.h"
#include "util/Format.h"

#include <QRegularExpression>

#include <cmath>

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
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        Refuse(text, QStringLiteral("se espera CAMPO OPERADOR VALOR, con operador = <> < > <= >= o LIKE"));

    DetailCondition condition;
    condition.field = m.captured(1).toUpper();
    condition.op = m.captured(2).trimmed().toUpper();
    QString value = m.captured(3);
    if (value.size() >= 2 && (value.front() == u'\'' || value.front() == u'"') && value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
    } else if (value.isEmpty()) {
        Refuse(text, QStringLiteral("falta el valor (un texto vacío se escribe '')"));
    } else if (value.front() == u'=' || value.front() == u'<' || value.front() == u'>' || value.front() == u'!') {
        // "==1" or "=>1" is a mistyped operator, not a value that starts with one; such a
        // value is written between quotes.
        Refuse(text, QStringLiteral("operador no válido; se espera = <> < > <= >= o LIKE"));
    }

    const FieldDef* field = DetailField(condition.field);
    if (!field)
        Refuse(text,
               QStringLiteral("el campo %1 no es de la consulta; campos: %2").arg(condition.field, KnownFields()));

    const bool textual = field->kind == FieldKind::String || field->kind == FieldKind::FixedString;
    if (condition.op == QStringLiteral("LIKE") && !textual)
        Refuse(text, QStringLiteral("LIKE sólo se aplica a campos de texto"));

    switch (field->kind) {
        case FieldKind::String:
        case FieldKind::FixedString:
            if (value.size() > field->size && condition.op != QStringLiteral("LIKE"))
                Refuse(
                    text,
                    QStringLiteral("el campo %1 tiene a lo sumo %2 caracteres").arg(condition.field).arg(field->size));
            condition.value = util::Variant(value);
            break;
        case FieldKind::SmallInt:
        case FieldKind::Integer: {
            int32_t number = 0;
            if (!util::TryStrToInt(value, number))
                Refuse(text, QStringLiteral("el valor \"%1\" no es un número entero").arg(value));
            if (field->kind == FieldKind::SmallInt && (number < -32768 || number > 32767))
                Refuse(text, QStringLiteral("el valor %1 no cabe en el campo %2").arg(number).arg(condition.field));
            condition.value = util::Variant(number);
            break;
        }
        case FieldKind::Float: {
            bool ok = false;
            const double number = value.toDouble(&ok);  // always a point, whatever the locale
            if (!ok || value.isEmpty() || !std::isfinite(number))
                Refuse(text, QStringLiteral("el valor \"%1\" no es un número").arg(value));
            condition.value = util::Variant(number);
            break;
        }
    }
    return condition;
}

QString ConditionParamName(int n, const DetailCondition& condition) {
    return QStringLiteral("PQBE%1_%2").arg(n).arg(condition.field);
}

QString ConditionLine(const DetailCondition& condition, const QString& paramName) {
    const FieldDef* field = DetailField(condition.field);
    const QChar alias = field ? QChar::fromLatin1(field->alias) : QChar(u'A');
    return QStringLiteral("   AND %1.%2 %3 :%4").arg(alias).arg(condition.field, condition.op, paramName);
}

}  // namespace zelvar::interface
