/*
 * Checks date encoding from parts that may be out of range, month and year boundaries, leap years,
 * month names, date formatting and the test for date values. Tables of worked cases stand beside
 * sweeps that compare each result with a second source: the lenient encoder, DecodeDate, or a walk
 * with month lengths of its own. The sweeps limit their reports to about ten, so that one broken
 * rule does not flood the output. Dates are serials, whole days with the time as a fraction, where
 * 2 is 1 January 1900.
 */
#include "util/Calendar.h"

#include "tests/util/IsoDate.h"
#include "util/Exceptions.h"
#include "util/FormatSettings.h"

#include <gtest/gtest.h>

#include <QDate>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

using namespace zelvar::util;

TEST(EncodeDateC, RollsMonthsIntoTheYearAndClampsTheDay) {
    struct Case {
        int16_t year, month, day;
        const char* expected;
    };
    // Months count on beyond the year in both directions: month 14 of 2023 is February 2024, month
    // 0 is December 2022 and month -12 is December 2021. The day is clamped after the roll, so
    // 2023/14/31 gives 29 February 2024, a leap year. The year is also judged after the roll,
    // which is why 10000/-11 is accepted as January 9999.
    const std::vector<Case> cases = {
        {2023, 14, 31, "2024-02-29"}, {2023, 0, 15, "2022-12-15"},  {2023, -1, 31, "2022-11-30"},
        {2023, 25, 10, "2025-01-10"}, {2023, -12, 1, "2021-12-01"}, {2023, 12, 1, "2023-12-01"},
        {2023, 13, 1, "2024-01-01"},  {2023, -11, 5, "2022-01-05"}, {2023, 24, 5, "2024-12-05"},
        {2024, 2, 30, "2024-02-29"},  {2023, 2, 29, "2023-02-28"},  {2100, 2, 31, "2100-02-28"},
        {2000, 2, 31, "2000-02-29"},  {2023, 4, 31, "2023-04-30"},  {2023, 6, 31, "2023-06-30"},
        {2023, 9, 31, "2023-09-30"},  {2023, 11, 31, "2023-11-30"}, {2023, 1, 31, "2023-01-31"},
        {9999, 12, 31, "9999-12-31"}, {1, 1, 1, "0001-01-01"},      {10000, -11, 1, "9999-01-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "/" << c.month << "/" << c.day);
        EXPECT_EQ(iso(EncodeDateC(c.year, c.month, c.day)), c.expected);
    }
}

TEST(EncodeDateC, RejectsDaysItDoesNotClampAndYearsOutOfRange) {
    struct Case {
        int16_t year, month, day;
    };
    // Clamping helps only days up to 31; 32, 0 and negative days raise. The rolled year decides
    // about the range: month 13 of 9999 would be January 10000, and month 0 of year 1 would be
    // December of year 0.
    const std::vector<Case> cases = {
        {2023, 2, 32}, {2023, 4, 32}, {2023, 1, 32}, {2023, 1, 0}, {2023, 3, -1}, {2023, 14, 0},
        {0, 12, 31},   {10000, 1, 1}, {9999, 13, 1}, {1, 0, 1},    {-5, 1, 1},    {32767, 32767, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "/" << c.month << "/" << c.day);
        EXPECT_THROW(EncodeDateC(c.year, c.month, c.day), EConvertError);
    }
}

// Valid dates take a direct path; on a grid over every month, the century rules and both
// ends of the range and of the part type, it must give what the lenient path gives (which
// rolls, clamps or raises) for every combination of parts.
TEST(EncodeDateC, AgreesWithTheLenientPathOnEveryCombinationOfParts) {
    std::vector<int> years = {-32768, -1, 0, 32767};
    // Ten years around each base, from 4 before to 5 after. Base 0 crosses the lower end of the
    // range and 9996 the upper one, with 9992 to 10001; the others take in century years with and
    // without a leap day. The grid comes to 94 years, 23 months and 37 days, about 80,000
    // combinations.
    for (int base : {0, 100, 400, 1600, 1900, 2000, 2100, 2400, 9996})
        for (int y = base - 4; y <= base + 5; ++y) years.push_back(y);
    std::vector<int> months = {-32768, -13, -12, -1, 0, 13, 14, 15, 16, 24, 32767};
    for (int m = 1; m <= 12; ++m) months.push_back(m);
    std::vector<int> days = {-32768, -1, 0, 32, 33, 32767};
    for (int d = 1; d <= 31; ++d) days.push_back(d);
    // Turns a raised error into a number far outside the serials of years 1 to 9999. Two errors
    // then compare equal, while an error on one side only counts as a difference.
    const auto encode = [](auto&& f) {
        try {
            return f();
        } catch (const EConvertError&) {
            return -1e9;
        }
    };
    int failures = 0;
    for (int y : years) {
        for (int m : months) {
            for (int d : days) {
                // Each value in the three lists fits in 16 bits, so the casts lose nothing and
                // both paths see the same parts.
                const double direct = encode([&] { return EncodeDateC(int16_t(y), int16_t(m), int16_t(d)).Value; });
                const double lenient = encode([&] { return detail::EncodeDateLenient(y, m, d).Value; });
                // The counter moves only on a difference, and after ten reports the sweep goes on
                // silently.
                if (direct != lenient && failures++ < 10)
                    ADD_FAILURE() << y << "/" << m << "/" << d << ": " << direct << ", lenient " << lenient;
            }
        }
    }
}

TEST(EncodeDateC, RaisesThePlatformEncodingErrorForWhatItCannotClamp) {
    // One case for a day that cannot be clamped, one for a year below the range and one for a year
    // above it.
    for (const auto& [y, m, d] : {std::tuple<int16_t, int16_t, int16_t>{2023, 2, 32}, {0, 1, 1}, {10000, 12, 31}}) {
        try {
            EncodeDateC(y, m, d);
            ADD_FAILURE() << y << "/" << m << "/" << d << " did not raise";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message().toStdString(), "Invalid argument to date encode");
        }
    }
}

// Every day of the date type encodes from its own parts to its serial, as the strict
// encoder does.
TEST(EncodeDateC, GivesTheSerialOfEveryDayOfTheDateType) {
    int failures = 0;
    for (int32_t serial = MinDateSerial; serial <= MaxDateSerial && failures < 10; ++serial) {
        uint16_t y = 0, m = 0, d = 0;
        DecodeDate(TDateTime(serial), y, m, d);
        const double lenient = EncodeDateC(int16_t(y), int16_t(m), int16_t(d)).Value;
        if (lenient != serial || EncodeDate(y, m, d).Value != serial) {
            ADD_FAILURE() << y << "-" << m << "-" << d << ": " << lenient << ", serial " << serial;
            ++failures;
        }
    }
}

// Every day from 1900 to 2100 walked with our own month lengths, against the date
// functions: serials must follow one another and every boundary must land on the walk.
TEST(CalendarWalk, EveryDayFrom1900To2100AgreesWithTheSerialsAndBoundaries) {
    // The leap rule and the lengths are spelled out here instead of calling EsBisiesto, since a
    // walk built on the tested code would repeat its errors.
    const auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    double serial = 2.0;  // 1 January 1900
    int failures = 0;
    for (int y = 1900; y <= 2100 && failures < 10; ++y) {
        const double january1 = serial;
        // The last day of a year lies 364 days after the first, or 365 in a leap year.
        const double december31 = january1 + (leap(y) ? 365 : 364);
        for (int m = 1; m <= 12; ++m) {
            const int length = m == 2 && leap(y) ? 29 : lengths[m - 1];
            const double first = serial;
            const double last = first + length - 1;
            for (int d = 1; d <= length; ++d, serial += 1.0) {
                const auto sy = int16_t(y), sm = int16_t(m), sd = int16_t(d);
                // The half day makes the boundary functions show that they drop the time: their
                // results must equal whole serials.
                const TDateTime noon(serial + 0.5);
                // The same day is encoded in three ways. For 5 March 2024 these are 2024/3/5,
                // 2023/15/5 and 2026/-21/5, so rolling forward and backward must both arrive at
                // the walk's serial.
                const bool ok = EncodeDateC(sy, sm, sd).Value == serial &&
                                EncodeDateC(int16_t(y - 1), int16_t(m + 12), sd).Value == serial &&
                                EncodeDateC(int16_t(y + 2), int16_t(m - 24), sd).Value == serial && Year(noon) == y &&
                                Month(noon) == m && Day(noon) == d && PrimerDiaDelMes(noon).Value == first &&
                                UltimoDiaDelMes(noon).Value == last && EneroPrimero(noon).Value == january1 &&
                                DiciembreUltimo(noon).Value == december31;
                if (!ok) {
                    ADD_FAILURE() << "walk disagrees at " << y << "-" << m << "-" << d << " (serial " << serial << ")";
                    ++failures;
                }
            }
            // A day past the month's end clamps to its last day only where the rules say so.
            if (m == 2) {
                // In a leap year 29 is a real day and in other years it is clamped; either way it
                // must equal the last day.
                for (int16_t d : {29, 30, 31}) EXPECT_EQ(EncodeDateC(int16_t(y), 2, d).Value, last);
            } else if (length == 30) {
                EXPECT_EQ(EncodeDateC(int16_t(y), int16_t(m), 31).Value, last);
            }
        }
    }
    // 201 years of 365 days plus 49 leap days are 73414 days, added to the starting 2. A walk cut
    // short by ten failures misses this total as well.
    EXPECT_EQ(serial, 73416.0);  // 1 January 2101
}

TEST(Boundaries, DropTheTimeOfDayAndHandleTheEndsOfTheCalendar) {
    // Three quarters of a day is 18:00, a time that must not show in the results.
    const TDateTime afternoon(EncodeDate(2024, 2, 10).Value + 0.75);
    EXPECT_EQ(iso(UltimoDiaDelMes(afternoon)), "2024-02-29");
    EXPECT_EQ(iso(PrimerDiaDelMes(afternoon)), "2024-02-01");
    EXPECT_EQ(iso(EneroPrimero(afternoon)), "2024-01-01");
    EXPECT_EQ(iso(DiciembreUltimo(afternoon)), "2024-12-31");
    EXPECT_EQ(iso(UltimoDiaDelMes(EncodeDate(2023, 2, 10))), "2023-02-28");
    EXPECT_EQ(iso(UltimoDiaDelMes(EncodeDate(2023, 12, 31))), "2023-12-31");
    // The last month the date type holds still has a last day.
    EXPECT_EQ(iso(UltimoDiaDelMes(EncodeDate(9999, 12, 5))), "9999-12-31");
    EXPECT_EQ(iso(PrimerDiaDelMes(EncodeDate(1, 1, 20))), "0001-01-01");
}

TEST(Boundaries, OfAValueOutsideTheDateRangeRaiseTheEncodingError) {
    // One day past either end, a number too large for a 32-bit day count, and NaN. NaN compares
    // false with everything, so a check of the form "below minimum or above maximum" would let it
    // pass.
    for (double v : {MaxDateSerial + 1.0, MinDateSerial - 1.0, 1e12, std::nan("")}) {
        const TDateTime value(v);
        EXPECT_THROW(UltimoDiaDelMes(value), EConvertError) << v;
        EXPECT_THROW(PrimerDiaDelMes(value), EConvertError) << v;
        EXPECT_THROW(EneroPrimero(value), EConvertError) << v;
        EXPECT_THROW(DiciembreUltimo(value), EConvertError) << v;
    }
}

TEST(EsBisiesto, FollowsTheGregorianRule) {
    // Years divisible by 4 are leap years, except centuries not divisible by 400: 1600, 2000 and
    // 2400 qualify, while 1800, 1900, 2100 and 2200 do not.
    for (uint16_t year : {2000, 2024, 1600, 4, 2400}) EXPECT_TRUE(EsBisiesto(year)) << year;
    for (uint16_t year : {1900, 2100, 2023, 1, 1800, 2200}) EXPECT_FALSE(EsBisiesto(year)) << year;
}

TEST(NombreMes, GivesFullNamesOnlyForUpperCaseC) {
    const char* full[] = {"ENERO", "FEBRERO", "MARZO",      "ABRIL",   "MAYO",      "JUNIO",
                          "JULIO", "AGOSTO",  "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};
    const char* shortNames[] = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN", "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};
    for (int16_t month = 1; month <= 12; ++month) {
        EXPECT_EQ(NombreMes(month, u'C').toStdString(), full[month - 1]);
        EXPECT_EQ(NombreMes(month, u'c').toStdString(), shortNames[month - 1]);
        // Any letter tried here other than upper-case C gives the three-letter form, so the choice
        // depends on case.
        EXPECT_EQ(NombreMes(month, u'A').toStdString(), shortNames[month - 1]);
    }
    // A month outside 1 to 12 gives an empty text and does not raise.
    for (int16_t month : {0, 13, -1, 32767}) EXPECT_EQ(NombreMes(month, u'C').toStdString(), "") << month;
}

TEST(FormatearFecha, LowersThePatternBeforeFormatting) {
    const TDateTime date = EncodeDate(2024, 3, 5);
    EXPECT_EQ(FormatearFecha(date, QStringLiteral("DD/MM/YYYY")).toStdString(), "05/03/2024");
    EXPECT_EQ(FormatearFecha(date, QStringLiteral("dd/mm/yyyy")).toStdString(), "05/03/2024");
    // The whole pattern is lowered, quoted text included, so 'FECHA' prints as fecha. Single D and
    // M print without a leading zero, and the added half day is 12:00:00.
    EXPECT_EQ(FormatearFecha(TDateTime(date.Value + 0.5), QStringLiteral("'FECHA' D-M-YY HH:NN:SS")).toStdString(),
              "fecha 5-3-24 12:00:00");

    // The slash in a pattern stands for the configured date separator, so the same pattern prints
    // dashes once the separator is changed.
    TFormatSettings dashes = FormatSettings();
    dashes.DateSeparator = u'-';
    ScopedFormatSettings scoped(dashes);
    EXPECT_EQ(FormatearFecha(date, QStringLiteral("DD/MM/YYYY")).toStdString(), "05-03-2024");
}

TEST(FormatearFecha, PrintsTheAmPmMarkerInLowerCase) {
    const TDateTime afternoon(EncodeDate(2024, 3, 5).Value + EncodeTime(15, 30, 0, 0).Value);
    // The marker switches the hour to the 12-hour clock, 15:30 becoming 3:30, and takes its case
    // from the lowered pattern.
    EXPECT_EQ(FormatearFecha(afternoon, QStringLiteral("H:NN AM/PM")).toStdString(), "3:30 pm");
}

TEST(EsFecha, IsFalseOnlyForValuesThatDoNotConvertToADate) {
    EXPECT_TRUE(EsFecha(Variant(EncodeDate(2024, 3, 5))));
    // Numbers count as dates because they can be read as serials, with or without a time. Text has
    // to name a real day: 31/02/2023 is refused here, whereas EncodeDateC would clamp it to the
    // 28th.
    EXPECT_TRUE(EsFecha(Variant(45000)));
    EXPECT_TRUE(EsFecha(Variant(45000.5)));
    EXPECT_TRUE(EsFecha(Variant(QStringLiteral("05/03/2024"))));
    EXPECT_FALSE(EsFecha(Variant::Null()));
    EXPECT_FALSE(EsFecha(Variant(QStringLiteral("31/02/2023"))));
    EXPECT_FALSE(EsFecha(Variant(QStringLiteral("no es fecha"))));
}

TEST(DateParts, AgreeWithThePlatformDecodingAroundMidnightAndBefore1900) {
    // A day has 86,400,000 ms and times are rounded to whole milliseconds, so 0.4 ms before
    // midnight becomes midnight and 0.6 ms before becomes 23:59:59.999. The parts must follow that
    // rounding and not simply cut off the fraction.
    const double almostMidnight = 1.0 - 0.4 / 86'400'000.0;  // rounds up to the next day
    const double justBefore = 1.0 - 0.6 / 86'400'000.0;      // stays on its day
    // -693593 and 2958465 are 1 January 1 and 31 December 9999. 59 to 61 surround the end of
    // February 1900, which has no 29th: 60 is the 28th and 61 is 1 March. 36585.5 is noon on 29
    // February 2000. The last value rounds up past the end of the calendar, where the functions
    // must still agree with DecodeDate.
    const std::vector<double> values = {0.0,
                                        0.5,
                                        -0.25,
                                        -1.5,
                                        -693593.0,
                                        2958465.0,
                                        2958465.99,
                                        45000.0 + almostMidnight,
                                        45000.0 + justBefore,
                                        59.0,
                                        60.0,
                                        61.0,
                                        36585.5,
                                        -36000.75,
                                        2958465.0 + almostMidnight};
    for (double v : values) {
        uint16_t y = 0, m = 0, d = 0;
        DecodeDate(TDateTime(v), y, m, d);
        EXPECT_EQ(Year(TDateTime(v)), y) << v;
        EXPECT_EQ(Month(TDateTime(v)), m) << v;
        EXPECT_EQ(Day(TDateTime(v)), d) << v;
    }
}

TEST(DateParts, AgreeWithThePlatformDecodingOnEveryDayOfTheDateType) {
    int failures = 0;
    for (int32_t serial = MinDateSerial; serial <= MaxDateSerial && failures < 10; ++serial) {
        uint16_t y = 0, m = 0, d = 0;
        // The quarter day puts a time on each value, so the sweep also covers separating the date
        // from it.
        DecodeDate(TDateTime(serial + 0.25), y, m, d);
        const TDateTime value(serial + 0.25);
        if (Year(value) != y || Month(value) != m || Day(value) != d) {
            ADD_FAILURE() << "serial " << serial << ": " << Year(value) << "-" << Month(value) << "-" << Day(value)
                          << ", platform " << y << "-" << m << "-" << d;
            ++failures;
        }
    }
}
