#include "util/Calendar.h"

#include "util/Exceptions.h"
#include "util/Format.h"

namespace zelvar::util {

namespace detail {

TDateTime EncodeDateLenient(int year, int month, int day) {
    // Same result as stepping the month by ±12 until it lies in [1, 12].
    if (month > 12) {
        const int years = (month - 1) / 12;
        year += years;
        month -= 12 * years;
    } else if (month < 1) {
        const int years = (12 - month) / 12;
        year -= years;
        month += 12 * years;
    }
    if (month == 2) {
        if (day >= 29 && day <= 31) day = IsLeapYear(year) ? 29 : 28;
    } else if (day == 31 && (month == 4 || month == 6 || month == 9 || month == 11)) {
        day = 30;
    }
    return EncodeDate(year, month, day);
}

}  // namespace detail

TDateTime EncodeDateC(int16_t pSmAno, int16_t pSmMes, int16_t pSmDia) {
    return detail::EncodeDateLenient(pSmAno, pSmMes, pSmDia);
}

TDateTime EneroPrimero(TDateTime pDTFecha) {
    return EncodeDate(Year(pDTFecha), 1, 1);
}

TDateTime DiciembreUltimo(TDateTime pDTFecha) {
    return EncodeDate(Year(pDTFecha), 12, 31);
}

TDateTime PrimerDiaDelMes(TDateTime pDTFecha) {
    uint16_t year = 0, month = 0, day = 0;
    detail::DecodeDateParts(pDTFecha, year, month, day);
    return EncodeDate(year, month, 1);
}

TDateTime UltimoDiaDelMes(TDateTime pDTFecha) {
    // Encoded directly rather than as "first of next month minus one": same day, and
    // December 9999 still has a last day.
    uint16_t year = 0, month = 0, day = 0;
    detail::DecodeDateParts(pDTFecha, year, month, day);
    if (month < 1 || month > 12)
        return EncodeDate(year, month, 1);  // a value outside the date range: the encoding error
    return EncodeDate(year, month, DaysInMonth(year, month));
}

bool EsBisiesto(uint16_t Year) {
    return IsLeapYear(Year);
}

bool EsFecha(const Variant& pVrFecha) {
    try {
        (void)pVrFecha.AsDate();
        return true;
    } catch (const EVariantError&) {
        return false;
    }
}

QString NombreMes(int16_t pSmMes, QChar pChTipo) {
    static const std::array<QString, 12> fullNames{
        QStringLiteral("ENERO"),   QStringLiteral("FEBRERO"),   QStringLiteral("MARZO"),
        QStringLiteral("ABRIL"),   QStringLiteral("MAYO"),      QStringLiteral("JUNIO"),
        QStringLiteral("JULIO"),   QStringLiteral("AGOSTO"),    QStringLiteral("SEPTIEMBRE"),
        QStringLiteral("OCTUBRE"), QStringLiteral("NOVIEMBRE"), QStringLiteral("DICIEMBRE")};
    if (pSmMes < 1 || pSmMes > 12) return QString();
    const QString& name = fullNames[pSmMes - 1];
    return pChTipo == u'C' ? name : name.left(3);
}

QString FormatearFecha(TDateTime pTDFecha, const QString& pStFormato) {
    return FormatDateTime(LowerCaseAscii(pStFormato), pTDFecha);
}

}  // namespace zelvar::util
