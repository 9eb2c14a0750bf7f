/*
 * Converts extended numbers to text and back through the FormatFloat family, and deals with
 * Variant values whose conversion may raise. FormatearNumero formats the whole part and the
 * decimals separately, so that any separator can go between them. EsNumero turns a failed
 * conversion into a plain answer, which FormatFloatDef uses to choose its fallback. Nothing is
 * kept between calls.
 */
#include "util/NumberFormat.h"

#include "util/Format.h"
#include "util/FormatSettings.h"
#include "util/Text.h"

#include <algorithm>
#include <cmath>

namespace zelvar::util {

namespace {

// 10^n, exact in extended for n up to 27.
long double powerOfTen(int n) {
    long double power = 1.0L;
    for (int i = 0; i < n; ++i) power *= 10.0L;
    return power;
}

}  // namespace

long double FormatearFloat(const QString& pStFormato, long double pExNumero) {
    return StrToFloat(FormatFloat(pStFormato, pExNumero));
}

QString FormatearNumero(long double pExNumero, const QString& pStSeparador, int16_t pSmDecimales) {
    const QString integerPattern = QStringLiteral("0");
    const int decimals = std::max<int>(pSmDecimales, 0);
    // Digits past the 18th carry no information in extended; they are written as zeros.
    const int significantDecimals = std::min(decimals, 18);
    // Built from the magnitude so that a negative amount reads -12.05, not -12.-5.
    const bool negative = std::signbit(pExNumero);
    long double whole = std::trunc(std::fabs(pExNumero));
    const long double fraction = std::fabs(pExNumero) - whole;
    QString decimalText = FormatFloat(integerPattern, fraction * powerOfTen(significantDecimals));
    // With no decimals both "0" and "1" are one digit long, so the text itself shows the carry;
    // otherwise an extra digit does, as in "100" for two decimals.
    const bool reachedWholeUnit =
        significantDecimals == 0 ? decimalText != integerPattern : decimalText.size() > significantDecimals;
    if (reachedWholeUnit) {
        // 12.999 with two decimals is 13.00.
        whole += 1.0L;
        decimalText.clear();
    }
    decimalText = CorregirLongitud(static_cast<int16_t>(significantDecimals), decimalText, u'D', u'0', u'D') +
                  QString(decimals - significantDecimals, u'0');
    QString text = FormatFloat(integerPattern, whole) + pStSeparador + decimalText;
    // A negative amount that rounds to nothing loses its sign: -0.001 with two decimals reads
    // 0.00.
    const bool allZero = whole == 0.0L && decimalText.count(u'0') == decimalText.size();
    return negative && !allZero ? QStringLiteral("-") + text : text;
}

QString FStFormatearFlotante(long double PExValFlot) {
    // A local copy, so the session's own separator stays as it is.
    TFormatSettings settings = FormatSettings();
    settings.DecimalSeparator = u'.';
    return FloatToStr(PExValFlot, settings);
}

QString FormatFloatDef(const QString& Format, const Variant& Value, long double Default) {
    long double number = Default;
    // A value that passes as a double may still raise in AsExtended, hence the second guard.
    if (EsNumero(Value)) {
        try {
            number = Value.AsExtended();
        } catch (...) {
            number = Default;
        }
    }
    return FormatFloat(Format, number);
}

bool EsNumero(const Variant& pVrNumero) {
    try {
        (void)pVrNumero.AsDouble();
        return true;
    } catch (...) {
        return false;
    }
}

TArrayVar IntersecRangNum(const Variant& pVrRango1Izq, const Variant& pVrRango1Der, const Variant& pVrRango2Izq,
                          const Variant& pVrRango2Der) {
    const Variant& lower = pVrRango1Izq > pVrRango2Izq ? pVrRango1Izq : pVrRango2Izq;
    const Variant& upper = pVrRango1Der < pVrRango2Der ? pVrRango1Der : pVrRango2Der;
    // Ranges that only touch do meet: 1 to 5 and 5 to 9 give [5, 5], while 1 to 3 and 5 to 9 give
    // 5 > 3 and so two Nulls.
    if (lower <= upper) return {lower, upper};
    return {Variant::Null(), Variant::Null()};
}

}  // namespace zelvar::util
