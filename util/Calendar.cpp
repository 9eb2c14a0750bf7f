/*
 * Turns a date into the first or last day of its month or year, names months, and tests and
 * formats dates. It also holds the out-of-line halves of the header's inline code: EncodeDateC
 * comes here for dates that need rolling, clamping or rejection, and DecodeCivil for values its
 * direct path declines. The compile-time checks pin the header's arithmetic to known dates and to
 * the serial limits.
 */
#include "util/Calendar.h"

#include "util/Exceptions.h"
#include "util/Format.h"

namespace zelvar::util {

namespace detail {

// The result must depend on value alone: the header declares this pure, so the compiler may merge
// repeated calls.
CivilDate DecodeDateOtherwise(TDateTime value) {
    CivilDate d{};
    DecodeDate(value, d.year, d.month, d.day);
    return d;
}

TDateTime EncodeDateLenient(int year, int month, int day) {
    // Months roll before days are clamped, so the leap test uses the final year: 2023, 14, 31
    // becomes 29 February 2024. A day such as 32 passes through unchanged for EncodeDate to
    // reject.
    NormalizeLenient(year, month, day);
    return EncodeDate(year, month, day);
}

}  // namespace detail

static_assert(detail::SerialFromCivil(1899, 12, 30) == 0);
static_assert(detail::SerialFromCivil(1, 1, 1) == MinDateSerial);
static_assert(detail::SerialFromCivil(9999, 12, 31) == MaxDateSerial);
// January and February count from the previous March: 1 January 2001 is 36586 + 306 = 36892.
static_assert(detail::SerialFromCivil(2000, 3, 1) == 36586 && detail::SerialFromCivil(2000, 2, 29) == 36585 &&
              detail::SerialFromCivil(2001, 1, 1) == 36892);
// July and August both have 31 days because month >> 3 flips the parity from August on.
static_assert(detail::DaysInMonthOf(2024, 2) == 29 && detail::DaysInMonthOf(1900, 2) == 28 &&
              detail::DaysInMonthOf(2000, 2) == 29 && detail::DaysInMonthOf(2023, 7) == 31 &&
              detail::DaysInMonthOf(2023, 8) == 31 && detail::DaysInMonthOf(2023, 9) == 30 &&
              detail::DaysInMonthOf(2023, 12) == 31 && detail::DaysInMonthOf(2023, 11) == 30);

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
    // The comparison is case-sensitive, so 'c' also gives the short form: month 9 yields SEP.
    return pChTipo == u'C' ? name : name.left(3);
}

QString FormatearFecha(TDateTime pTDFecha, const QString& pStFormato) {
    // Literal text inside the pattern is lowered too.
    return FormatDateTime(LowerCaseAscii(pStFormato), pTDFecha);
}

}  // namespace zelvar::util
