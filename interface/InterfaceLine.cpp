#include "interface/InterfaceLine.h"

#include "util/Exceptions.h"
#include "util/Format.h"
#include "util/Text.h"

#include <charconv>
#include <cmath>

namespace zelvar::interface {

namespace {

const QChar kSep = u'|';

// Null texts of numeric fields are empty, as the dataset's AsString gives them.
QString IntegerText(const util::Variant& value) {
    return value.IsEmptyOrNull() ? QString() : QString::number(value.AsInt64());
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
        throw util::EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(value.AsString()));
    return result;
}

// Identification numbers are whole; the general form gives their digits alone.
QString ThirdPartyText(long double value) {
    if (std::fabs(value) < 1e15L && std::truncl(value) == value) return QString::number(static_cast<qint64>(value));
    return util::FloatToStr(value);
}

// A separator or a line break inside a text would shift the fields of the import or split
// the line in two; such a row fails instead of writing a line the accounting system misreads.
const QString& FieldText(const QString& text, const char* field) {
    for (const QChar c : text) {
        if (c == kSep || c == u'\r' || c == u'\n')
            throw util::EConvertError(QStringLiteral("El campo %1 contiene un carácter que el archivo no admite "
                                                     "(\"|\", retorno de carro o salto de línea).")
                                          .arg(QLatin1String(field)));
    }
    return text;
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
    const long double value = AmountValue(valTran);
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
    if (!row.COD_CCOS.IsEmptyOrNull() && row.COD_CCOS.AsInt64() > 0)
        costCentre = util::CorregirLongitud(4, QString::number(row.COD_CCOS.AsInt64()), u'D', u'0', u'D');

    const QString thirdParty = row.COD_TERC.IsEmptyOrNull() ? QString() : ThirdPartyText(row.COD_TERC.AsExtended());
    const QString initial = row.NOM_TNOM.isEmpty() ? QString() : QString(row.NOM_TNOM.at(0).toUpper());

    QString line;
    line.reserve(96 + row.COD_CUEN.size());
    line += periodo;
    line += IntegerText(row.COD_IPRO);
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
