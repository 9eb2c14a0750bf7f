#pragma once
// Calendar building blocks: tolerant date encoding, date parts, month and year boundaries,
// leap years, month names and date formatting.
#include "util/TDateTime.h"
#include "util/Variant.h"

#include <QChar>
#include <QString>
#include <cstdint>

namespace zelvar::util {

// Months outside 1 to 12 roll into the year; a day past the end of February or of a
// 30-day month (29-31, or exactly 31) is clamped. Any other invalid day raises
// EConvertError, as does a year outside 1 to 9999.
TDateTime EncodeDateC(int16_t pSmAno, int16_t pSmMes, int16_t pSmDia);

// Inline, so that Year, Month and Day of one date decode it once.
inline uint16_t Year(TDateTime pTDFecha);
inline uint16_t Month(TDateTime pTDFecha);  // [1, 12]
inline uint16_t Day(TDateTime pTDFecha);    // [1, 31]

// Each returns a date at midnight.
TDateTime EneroPrimero(TDateTime pDTFecha);
TDateTime DiciembreUltimo(TDateTime pDTFecha);
TDateTime PrimerDiaDelMes(TDateTime pDTFecha);
TDateTime UltimoDiaDelMes(TDateTime pDTFecha);

bool EsBisiesto(uint16_t Year);

// True when the value converts to a date; conversion failures give false, any other
// failure propagates.
bool EsFecha(const Variant& pVrFecha);

// Full upper-case name for pChTipo == 'C', the three-letter name otherwise; empty outside 1 to 12.
QString NombreMes(int16_t pSmMes, QChar pChTipo);

// The whole pattern is lowered (A to Z only) before formatting.
QString FormatearFecha(TDateTime pTDFecha, const QString& pStFormato);

namespace detail {

// EncodeDateC on plain ints, so that sums of years or months never wrap on the way in.
TDateTime EncodeDateLenient(int year, int month, int day);

// Proleptic Gregorian date of a day serial, counted in 4-year and 100-year cycles from
// 1 March of year 0 with multiply-and-shift divisions (Neri and Schneider, 2021).
constexpr void CivilFromSerial(int32_t serial, uint16_t& year, uint16_t& month, uint16_t& day) {
    constexpr int32_t serialOfMarch1Year0 = -693899;
    const auto n = static_cast<uint32_t>(serial - serialOfMarch1Year0);  // > 0 for every valid serial
    const uint32_t n1 = 4 * n + 3;
    const uint32_t century = n1 / 146097;
    const uint64_t p2 = uint64_t{2939745} * ((n1 % 146097) | 3);
    const auto yearOfCentury = static_cast<uint32_t>(p2 >> 32);
    const uint32_t dayOfYear = static_cast<uint32_t>(p2) / 2939745 / 4;  // [0, 365], from 1 March
    const uint32_t n3 = 2141 * dayOfYear + 197913;
    const bool januaryOrFebruary = dayOfYear >= 306;
    year = static_cast<uint16_t>(100 * century + yearOfCentury + (januaryOrFebruary ? 1 : 0));
    month = static_cast<uint16_t>((n3 >> 16) - (januaryOrFebruary ? 12 : 0));
    day = static_cast<uint16_t>((n3 & 0xFFFF) / 2141 + 1);
}

// DecodeDate with a direct path for the common case: a date on or after 30 December 1899
// not within half a millisecond of the next midnight. Negative values, values out of
// range and times that round up to the next day take the platform's own path.
inline void DecodeDateParts(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day) {
    const double v = value.Value;
    if (v >= 0.0 && v < static_cast<double>(MaxDateSerial) + 1.0) {
        const auto serial = static_cast<int32_t>(v);
        if ((v - serial) * MSecsPerDay < MSecsPerDay - 0.5) {
            CivilFromSerial(serial, year, month, day);
            return;
        }
    }
    DecodeDate(value, year, month, day);
}

}  // namespace detail

inline uint16_t Year(TDateTime pTDFecha) {
    uint16_t year = 0, month = 0, day = 0;
    detail::DecodeDateParts(pTDFecha, year, month, day);
    return year;
}

inline uint16_t Month(TDateTime pTDFecha) {
    uint16_t year = 0, month = 0, day = 0;
    detail::DecodeDateParts(pTDFecha, year, month, day);
    return month;
}

inline uint16_t Day(TDateTime pTDFecha) {
    uint16_t year = 0, month = 0, day = 0;
    detail::DecodeDateParts(pTDFecha, year, month, day);
    return day;
}

}  // namespace zelvar::util
