#pragma once
// Numbers to text and back, loose values tested for being numbers, and the intersection
// of two numeric ranges.
#include "util/Variant.h"

#include <QString>
#include <array>
#include <cstdint>

namespace zelvar::util {

using TArrayVar = std::array<Variant, 2>;  // [0] lower bound, [1] upper bound

// The number as pStFormato rounds it (formatted, then read back under the session's
// decimal separator); a pattern whose text does not read back raises EConvertError.
long double FormatearFloat(const QString& pStFormato, long double pExNumero);

// Whole part, pStSeparador, then exactly pSmDecimales decimal digits rounded half away
// from zero (a rounding that reaches a whole unit carries into the whole part); an empty
// separator gives an implied decimal point.
QString FormatearNumero(long double pExNumero, const QString& pStSeparador, int16_t pSmDecimales);

// Shortest general text, always with a point as the decimal separator.
QString FStFormatearFlotante(long double PExValFlot);

// Value formatted with Format when it is a number, Default otherwise.
QString FormatFloatDef(const QString& Format, const Variant& Value, long double Default);

// True when the value converts to a double; never raises.
bool EsNumero(const Variant& pVrNumero);

// The common part of two ranges, or [Null, Null] when they do not meet.
TArrayVar IntersecRangNum(const Variant& pVrRango1Izq, const Variant& pVrRango1Der, const Variant& pVrRango2Izq,
                          const Variant& pVrRango2Der);

}  // namespace zelvar::util
