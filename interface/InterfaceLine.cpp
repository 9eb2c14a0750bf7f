#include "interface/InterfaceLine.h"

#include "util/Exceptions.h"
#include "util/Format.h"
#include "util/Text.h"

#include <charconv>
#include <cmath>

namespace zelvar::interface {

namespace {

const QChar kSep = u'|';

// The small-integer fields of the summed query: a value beyond the type would otherwise
// wrap into another indicator or cost centre.
[[noreturn]] void RefuseValue(const QString& text, const char* field) {
    throw util::EConvertError(
        QStringLiteral("El valor \"%1\" no es válido para el campo %2.").arg(text, QLatin1String(field)));
}

bool IsFloating(const util::Variant& value) {
    const util::VarType t = value.Type();
    return t == util::VarType::Single || t == util::VarType::Double || t == util::VarType::Currency;
}

// A number as the message names it: whole ones with all their digits.
QString NumberText(const util::Variant& value) {
    if (value.Type() == util::VarType::String) return value.AsString();
    if (!IsFloating(value)) return QString::number(value.AsInt64());
    const long double v = value.AsExtended();
    if (std::isfinite(v) && std::truncl(v) == v && std::fabs(v) < 9.2e18L) return QString::number(qint64(v));
    return util::FloatToStr(v);
}

qint64 SmallIntValue(const util::Variant& value, const char* field) {
    qint64 v = 0;
    if (value.Type() == util::VarType::String) {
        bool ok = false;
        v = value.AsString().trimmed().toLongLong(&ok);
        if (!ok) RefuseValue(value.AsString(), field);
    } else if (IsFloating(value)) {
        // 3.7 is no cost centre 3 or 4: a fraction fails the row rather than being cut off.
        const long double d = value.AsExtended();
        if (!std::isfinite(d) || std::truncl(d) != d || std::fabs(d) > 32768.0L) RefuseValue(NumberText(value), field);
        v = qint64(d);
    } else {
        v = value.AsInt64();
    }
    if (v < -32768 || v > 32767) RefuseValue(QString::number(v), field);
    return v;
}

// The third party as a number; a text that is none fails the row, and so does a value of
// 15 whole digits or more, which the general form would write in exponent form or rounded:
// the accounting system would read another third party.
long double ThirdPartyValue(const util::Variant& value) {
    long double number = 0;
    if (value.Type() != util::VarType::String)
        number = value.AsExtended();
    else if (!util::TryStrToFloat(value.AsString().trimmed(), number))
        RefuseValue(value.AsString(), "COD_TERC");
    if (!std::isfinite(number) || std::fabs(number) >= 1e15L) RefuseValue(NumberText(value), "COD_TERC");
    return number;
}

// Null texts of numeric fields are empty, as the dataset's AsString gives them.
QString IntegerText(const util::Variant& value, const char* field) {
    return value.IsEmptyOrNull() ? QString() : QString::number(SmallIntValue(value, field));
}

// A decimal text is read exactly here rather than by the locale-dependent conversions: an
// 80-bit mantissa holds every NUMERIC(18,2) value closely enough that halves stay halves.
long double AmountValue(const util::Variant& value) {
    if (value.IsEmptyOrNull()) return 0.0L;
    if (value.Type() != util::VarType::String) return value.AsExtended();
    const QByteArray text = value.AsString().trimmed().toLatin1();
    long double result = 0.0L;
    const char* first = text.constData();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, result);
    if (ec != std::errc() || end != last || first == last)
        throw util::EConvertError(
            QStringLiteral("El valor \"%1\" no es válido para el campo VAL_TRAN.").arg(value.AsString()));
    return result;
}

// NUMERIC(18,2) holds 16 whole digits; a sum beyond them (or an infinite one) is no amount
// the accounting system can import.
long double CheckedAmount(const util::Variant& value) {
    const long double amount = AmountValue(value);
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e16L)
        throw util::EConvertError(
            QStringLiteral("El valor %1 del campo VAL_TRAN está fuera del rango NUMERIC(18,2).")
                .arg(value.Type() == util::VarType::String ? value.AsString() : util::FloatToStr(amount)));
    return amount;
}

// Identification numbers are whole; the general form gives their digits alone. A fraction
// that the form's 15 digits would round fails the row.
QString ThirdPartyText(long double value, const util::Variant& stored) {
    if (std::truncl(value) == value) return QString::number(static_cast<qint64>(value));
    const QString text = util::FloatToStr(value);
    long double back = 0;
    if (!util::TryStrToFloat(text, back) || double(back) != double(value)) RefuseValue(NumberText(stored), "COD_TERC");
    return text;
}

// A separator or a line break inside a text would shift the fields of the import or split
// the line in two; such a row fails instead of writing a line the accounting system misreads.
const QString& FieldText(const QString& text, const char* field) {
    for (const QChar c : text) {
        if (c == kSep || c == u'\r' || c == u'\n')
            throw util::EConvertError(QStringLiteral("El campo %1 contiene un carácter que el archivo no admite "
                                                     "(\"|\", retorno de carro o salto de línea).")
                                          .arg(QLatin1String(field)));
        if (c == u'\0')
            throw util::EConvertError(QStringLiteral("El campo %1 contiene un carácter nulo que el archivo no admite.")
                                          .arg(QLatin1String(field)));
        // A tab, an SOH and the like would reach the import as raw control bytes.
        if (c.category() == QChar::Other_Control)
            throw util::EConvertError(
                QStringLiteral("El campo %1 contiene un carácter de control (U+%2) que el archivo no admite.")
                    .arg(QLatin1String(field))
                    .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0')));
    }
    return text;
}

// A text longer than the field declared in the summed query did not come from the table
// the accounting system knows; it fails its row rather than reaching the import.
void CheckSize(const QString& text, const char* field, qsizetype size) {
    if (text.size() > size)
        throw util::EConvertError(QStringLiteral("El campo %1 tiene %2 caracteres; su tamaño es %3.")
                                      .arg(QLatin1String(field))
                                      .arg(text.size())
                                      .arg(size));
}

// The first character, whole also outside the basic plane, upper-cased by its one-character
// mapping: "ß" stays "ß" where the full mapping gives "SS", two characters for a field of one.
QString Initial(const QString& text) {
    if (text.isEmpty()) return {};
    const bool pair = text.at(0).isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
    const char32_t c = pair ? QChar::surrogateToUcs4(text.at(0), text.at(1)) : char32_t(text.at(0).unicode());
    const char32_t upper = QChar::toUpper(c);
    return QString::fromUcs4(&upper, 1);
}

}  // namespace

QString CategoriaProceso(const util::Variant& codIpro) {
    if (codIpro.IsEmptyOrNull()) return {};
    switch (codIpro.AsInteger()) {
        case 1:
            return QStringLiteral("NOMINA");
        case 2:
            return QStringLiteral("PARAFISCALES Y SEGURIDAD SOCIAL");
        case 3:
            return QStringLiteral("PROVISIONES");
        default:
            return {};
    }
}

QString ImporteInterfaz(const util::Variant& valTran) {
    const long double value = CheckedAmount(valTran);
    // Below 10^15 the pattern's rounding is roundl's (halves away from zero); the pattern
    // itself is kept for larger values.
    if (std::fabs(value) < 1e15L) {
        const long double whole = std::roundl(value);
        return whole == 0 ? QString() : QString::number(static_cast<qint64>(whole));
    }
    QString text = util::FormatFloat(QStringLiteral("######"), value);
    // A negative value that rounds to zero carries no sign.
    if (text == QStringLiteral("-")) text.clear();
    return text;
}

QString InterfacePeriod(const util::TDateTime& fecProc) {
    uint16_t year = 0, month = 0, day = 0;
    util::DecodeDate(fecProc, year, month, day);
    return QString::number(year) + util::CorregirLongitud(2, QString::number(month), u'D', u'0', u'D');
}

QString InterfaceLineText(const util::TDateTime& fecProc, const SummedRow& row) {
    return InterfaceLineText(InterfacePeriod(fecProc), row);
}

QString InterfaceLineText(const QString& periodo, const SummedRow& row) {
    QString costCentre;
    if (!row.COD_CCOS.IsEmptyOrNull()) {
        const qint64 ccos = SmallIntValue(row.COD_CCOS, "COD_CCOS");
        if (ccos > 0) costCentre = util::CorregirLongitud(4, QString::number(ccos), u'D', u'0', u'D');
    }
    CheckSize(row.COD_CUEN, "COD_CUEN", 30);
    CheckSize(row.NAT_TRAN, "NAT_TRAN", 1);
    CheckSize(row.CAM_ADI3, "CAM_ADI3", 20);
    CheckSize(row.NOM_TNOM, "NOM_TNOM", 40);

    const QString thirdParty =
        row.COD_TERC.IsEmptyOrNull() ? QString() : ThirdPartyText(ThirdPartyValue(row.COD_TERC), row.COD_TERC);
    const QString initial = Initial(row.NOM_TNOM);

    QString line;
    line.reserve(96 + row.COD_CUEN.size());
    line += periodo;
    line += IntegerText(row.COD_IPRO, "COD_IPRO");
    line += kSep;
    line += FieldText(row.COD_CUEN, "COD_CUEN");
    line += kSep;
    line += costCentre;
    line += kSep;
    line += thirdParty;
    line += kSep;
    line += CategoriaProceso(row.COD_IPRO);
    line += kSep;
    line += row.NAT_TRAN == QStringLiteral("D") ? u'1' : u'2';
    line += kSep;
    line += ImporteInterfaz(row.VAL_TRAN);
    line += QStringLiteral("||||0|0|N|");
    line += FieldText(util::CorregirLongitud(2, row.CAM_ADI3, u'D', u'0', u'D'), "CAM_ADI3");
    line += kSep;
    line += FieldText(initial, "NOM_TNOM");
    return line;
}

}  // namespace zelvar::interface
