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
inline TDateTime EncodeDateC(int16_t pSmAno, int16_t pSmMes, int16_t pSmDia);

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

// Days from 1 March to the first of each month (1 to 12) of a year counted from March.
inline constexpr uint16_t DaysFromMarch[16] = {0, 306, 337, 0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 0, 0, 0};

// Days from 1 March of year 0 to 1 March of a year, with divisions by constants.
constexpr unsigned DaysToMarch1(unsigned year) {
    const unsigned century = year / 100;
    return 1461 * year / 4 - century + century / 4;
}

// Day serial of a proleptic Gregorian date of years 1 to 9999, counted from 1 March of
// year 0 so that the leap day comes last (Neri and Schneider, 2021). The days of the year
// and of the one before are both worked out and chosen by the month: the year's part then
// need not wait for the month.
constexpr int32_t SerialFromCivil(unsigned year, unsigned month, unsigned day) {
    constexpr int32_t serialOfMarch1Year0 = -693899;
    const unsigned sameYear = DaysToMarch1(year), yearBefore = DaysToMarch1(year - 1);
    const unsigned years = month <= 2 ? yearBefore : sameYear;
    return static_cast<int32_t>(years + DaysFromMarch[month & 15] + day - 1) + serialOfMarch1Year0;
}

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

// Days of a month 1 to 12 of a year 1 to 9999.
constexpr int DaysInMonthOf(int year, int month) {
    if (month == 2) return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 29 : 28;
    return 30 + ((month + (month >> 3)) & 1);
}

// The rolling and clamping of EncodeDateC: months outside 1 to 12 roll into the year (as
// stepping by ±12 would), a day 29-31 of February becomes its last and the 31st of a 30-day
// month its 30th. The year is not checked.
constexpr void NormalizeLenient(int& year, int& month, int& day) {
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
        if (day >= 29 && day <= 31) day = DaysInMonthOf(year, 2);
    } else if (day == 31 && (month == 4 || month == 6 || month == 9 || month == 11)) {
        day = 30;
    }
}

struct CivilDate {
    uint16_t year, month, day;
};

// DecodeDate as a value, for the dates the direct path leaves. Pure, so that the Year,
// Month and Day of one date share one decoding.
[[gnu::pure]] CivilDate DecodeDateOtherwise(TDateTime value);

// DecodeDate with a direct path for the common case: a date on or after 30 December 1899
// not within half a millisecond of the next midnight. Negative values, values out of
// range and times that round up to the next day take the platform's own path.
inline CivilDate DecodeCivil(TDateTime value) {
    const double v = value.Value;
    if (v >= 0.0 && v < static_cast<double>(MaxDateSerial) + 1.0) [[likely]] {
        const auto serial = static_cast<int32_t>(v);
        // A whole day (most dates) needs no look at the time of day.
        if (v == serial || (v - serial) * MSecsPerDay < MSecsPerDay - 0.5) [[likely]] {
            CivilDate d{};
            CivilFromSerial(serial, d.year, d.month, d.day);
            return d;
        }
    }
    return DecodeDateOtherwise(value);
}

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

inline TDateTime EncodeDateC(int16_t pSmAno, int16_t pSmMes, int16_t pSmDia) {
    // A valid date in range needs neither rolling nor clamping.
    if (pSmAno >= 1 && pSmAno <= 9999 && pSmMes >= 1 && pSmMes <= 12 && pSmDia >= 1 &&
        (pSmDia <= 28 || pSmDia <= detail::DaysInMonthOf(pSmAno, pSmMes)))
        return TDateTime(detail::SerialFromCivil(unsigned(pSmAno), unsigned(pSmMes), unsigned(pSmDia)));
    return detail::EncodeDateLenient(pSmAno, pSmMes, pSmDia);
}

inline uint16_t Year(TDateTime pTDFecha) {
    return detail::DecodeCivil(pTDFecha).year;
}

inline uint16_t Month(TDateTime pTDFecha) {
    return detail::DecodeCivil(pTDFecha).month;
}

inline uint16_t Day(TDateTime pTDFecha) {
    return detail::DecodeCivil(pTDFecha).day;
}

}  // namespace zelvar::util
