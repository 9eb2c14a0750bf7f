#include "util/Rounding.h"

#include "util/Exceptions.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zelvar::util {

namespace {

[[noreturn]] void throwInvalidOp() {
    throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
}

void requireFinite(long double value) {
    if (!std::isfinite(value)) throwInvalidOp();
}

[[noreturn]] void throwOverflow() {
    throw EOverflow(QStringLiteral("Floating point overflow"));
}

long double divide(long double dividend, long double divisor) {
    if (divisor == 0.0L) {
        if (dividend == 0.0L) throwInvalidOp();
        throw EZeroDivide(QStringLiteral("Floating point division by zero"));
    }
    return dividend / divisor;
}

// 10^n as the nearest single; [-45, 38] is the range where that is neither 0 nor infinite.
constexpr int minSinglePower = -45;
constexpr int maxSinglePower = 38;

const std::array<float, maxSinglePower - minSinglePower + 1>& singlePowersOfTen() {
    static const auto table = [] {
        std::array<float, maxSinglePower - minSinglePower + 1> powers{};
        for (int n = minSinglePower; n <= maxSinglePower; ++n) {
            char text[8];
            std::snprintf(text, sizeof text, "1e%d", n);
            powers[n - minSinglePower] = std::strtof(text, nullptr);
        }
        return powers;
    }();
    return table;
}

float singlePowerOfTen(int n) {
    if (n < minSinglePower) return 0.0f;
    if (n > maxSinglePower) return HUGE_VALF;
    return singlePowersOfTen()[n - minSinglePower];
}

}  // namespace

long double RedondearFloat(long double pExNumero, int16_t pSmPotenciaDiez) {
    requireFinite(pExNumero);
    const float power = singlePowerOfTen(pSmPotenciaDiez);
    const long double quotient = divide(pExNumero, power);
    const long double whole = detail::TruncateExtended(quotient);
    // The fraction keeps the sign of the quotient, so negatives never reach the half.
    const long double rounded = quotient - whole >= 0.5L ? whole + 1.0L : whole;
    const long double result = rounded * power;
    if (std::isnan(result)) throwInvalidOp();
    if (std::isinf(result)) throwOverflow();
    return result;
}

long double RedondearValor(long double pNumeroARedondear, int32_t pNumeroDeRedondeo, TTipoRedondeo pTipoRedondeo) {
    requireFinite(pNumeroARedondear);
    const double units = static_cast<double>(divide(pNumeroARedondear, pNumeroDeRedondeo));
    if (std::isinf(units)) throwOverflow();  // beyond the range of a double
    const double whole = std::trunc(units);
    const double fraction = units - whole;
    double rounded = units;
    if (fraction > 0.0) {
        switch (pTipoRedondeo) {
            case trNormal:
                rounded = fraction >= 0.5 ? whole + 1.0 : whole;
                break;
            case trPorArriba:
                rounded = whole + 1.0;
                break;
            case trPorAbajo:
                rounded = whole;
                break;
        }
    }
    return static_cast<long double>(pNumeroDeRedondeo) * rounded;
}

long double RedondearVenez(long double pExNumero) {
    requireFinite(pExNumero);
    // Truncation to a 64-bit integer fails beyond its range, as the platform's does.
    if (std::fabs(pExNumero) >= 0x1p63L) throwInvalidOp();
    long double number = pExNumero;
    const long double whole = detail::TruncateExtended(number);  // the 64-bit integer part, held exactly
    const long double cents = (number - whole) * 100.0L;
    const long double wholeCents = detail::TruncateExtended(cents);
    // The fraction is held as a double; its product with 10 is taken in extended like
    // every other step (0.0145 reads 4.5000000000000001 there, not the tie 4.5).
    const double centFraction = static_cast<double>(cents - wholeCents);
    const long double thirdDecimal = detail::RoundToEvenExtended(static_cast<long double>(centFraction) * 10.0L);
    if (thirdDecimal >= 5.0L) number = whole + (wholeCents + 1.0L) / 100.0L;
    const long double scaled = number * 100.0L;
    const long double scaledWhole = detail::TruncateExtended(scaled);
    return (scaledWhole + detail::TruncateExtended((scaled - scaledWhole) * 2.0L)) / 100.0L;
}

}  // namespace zelvar::util
