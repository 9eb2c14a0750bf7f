/*
 * Tests date and time arithmetic: moving a date by an amount of a unit, the same in a commercial
 * calendar that passes over the 31sts, moving a time of day, and the day adjustments of that
 * calendar. The tables of cases compare ISO or clock text, so a failure shows a readable value,
 * and a sweep over whole years checks month and year steps against std::chrono. Inputs and
 * expected texts pass through the encoding and decoding functions, so a fault there shows up here
 * too.
 */
#include "util/DateArithmetic.h"

#include "tests/support/Printers.h"
#include "tests/util/IsoDate.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace zelvar::util;

namespace {

std::string clock(TDateTime value) {
    uint16_t hh = 0, mm = 0, ss = 0, ms = 0;
    DecodeTime(value, hh, mm, ss, ms);
    return QString::asprintf("%02u:%02u:%02u.%03u", hh, mm, ss, ms).toStdString();
}

// The day count plus the time as a fraction of a day: 13:45 adds 13.75 / 24, about 0.573.
TDateTime at(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0, int ms = 0) {
    return TDateTime(EncodeDate(y, m, d).Value + EncodeTime(hh, mm, ss, ms).Value);
}

// Both date functions raise this same text, so SumaAFechaComerc also names SumaAFecha.
const char* const invalidUnit = "Unidad de Tiempo inválida para la función SumaAFecha";

}  // namespace

// M is months, S weeks, D days, and A and Y are both years. A step into a shorter month stops at
// its last day. Month steps drop the time of day, while day and week steps keep it. With
// oneDayFirst a day is added before the step: 31 January becomes 1 February, and one month later
// it is 1 March.
TEST(SumaAFecha, MovesByYearsMonthsWeeksAndDays) {
    struct Case {
        int16_t amount;
        char16_t unit;
        TDateTime date;
        bool oneDayFirst;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {1, u'M', at(2023, 1, 31), false, "2023-02-28"},
        {1, u'M', at(2024, 1, 31), false, "2024-02-29"},
        {-1, u'M', at(2023, 3, 31), false, "2023-02-28"},
        {1, u'A', at(2024, 2, 29), false, "2025-02-28"},
        {1, u'Y', at(2023, 5, 10), false, "2024-05-10"},
        {-4, u'y', at(2024, 2, 29), false, "2020-02-29"},
        {14, u'm', at(2023, 11, 30), false, "2025-01-30"},
        {-25, u'M', at(2023, 1, 15), false, "2020-12-15"},
        {1, u'M', at(2023, 1, 31, 13, 45), false, "2023-02-28"},  // midnight
        {10, u'd', at(2023, 1, 25, 13, 45), false, "2023-02-04 13:45:00.000"},
        {-10, u'D', at(2023, 2, 4), false, "2023-01-25"},
        {2, u'S', at(2023, 1, 1), false, "2023-01-15"},
        {-1, u's', at(2023, 1, 1, 6), false, "2022-12-25 06:00:00.000"},
        {1, u'M', at(2023, 1, 31), true, "2023-03-01"},
        {0, u'D', at(2023, 1, 31), true, "2023-02-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " " << char(c.unit) << " " << iso(c.date) << " "
                                        << c.oneDayFirst);
        EXPECT_EQ(iso(SumaAFecha(c.amount, QChar(c.unit), c.date, c.oneDayFirst)), c.expected);
    }
}

TEST(SumaAFecha, RejectsUnknownUnitsWithItsMessage) {
    // H is refused because hours belong to SumaATiempo, and á must not pass for A.
    for (char16_t unit : {u'X', u'H', u' ', u'\0', u'á'}) {
        using zelvar::testing::MessageOf;
        EXPECT_EQ(MessageOf<Exception>([&] { SumaAFecha(1, QChar(unit), at(2023, 1, 1), false); }),
                  QString::fromUtf8(invalidUnit));
        EXPECT_EQ(MessageOf<Exception>([&] { SumaAFechaComerc(1, QChar(unit), at(2023, 1, 1), false, u'C'); }),
                  QString::fromUtf8(invalidUnit));
    }
}

TEST(SumaAFecha, FailsWhenTheResultLeavesTheSupportedYears) {
    // One step past either end of the years 1 to 9999 has to raise rather than give a date.
    EXPECT_THROW(SumaAFecha(1, u'A', at(9999, 12, 31), false), EConvertError);
    EXPECT_THROW(SumaAFecha(1, u'M', at(9999, 12, 31), false), EConvertError);
    EXPECT_THROW(SumaAFecha(-1, u'M', at(1, 1, 1), false), EConvertError);
    // A month sum past 16 bits must not wrap back into a valid year.
    EXPECT_THROW(SumaAFecha(32767, u'M', at(9999, 12, 1), false), EConvertError);
    EXPECT_THROW(SumaAFecha(32767, u'A', at(9999, 12, 1), false), EConvertError);
}

// Month and year steps against std::chrono, clamping to the month's last day, for every day
// of years around the leap rules and of the range's ends, moments with a time of day among them.
TEST(SumaAFecha, MonthAndYearStepsAgreeWithAClampedCalendar) {
    namespace chr = std::chrono;
    // Chrono does the month sum and leaves the day alone, so 31 January 2023 plus one month is 31
    // February, which is not ok() and becomes 28 February. The result is a whole day count, so a
    // step that kept the time of day would fail the comparison.
    const auto expected = [](TDateTime from, int months) {
        uint16_t y = 0, m = 0, d = 0;
        DecodeDate(from, y, m, d);
        chr::year_month_day ymd = chr::year(y) / chr::month(m) / chr::day(d);
        ymd += chr::months(months);
        if (!ymd.ok()) ymd = ymd.year() / ymd.month() / chr::last;
        // sys_days counts from 1 January 1970, which is day 25569 when 30 December 1899 is day 0.
        constexpr int serialOfUnixEpoch = 25569;
        return double(chr::sys_days(ymd).time_since_epoch().count() + serialOfUnixEpoch);
    };
    // 1900 and 2100 are divisible by 4 but are not leap years, while 2000 is one; the inner loop
    // also runs through the year after each of these.
    for (const int year : {1, 2, 1899, 1900, 1999, 2000, 2023, 2024, 2100, 9997}) {
        for (double day = EncodeDate(year, 1, 1).Value; day <= EncodeDate(year + 1, 12, 31).Value; ++day) {
            // Every third day gets the time 18:00. For days before day 0 fmod can give -0.0, which
            // still equals 0.
            const TDateTime from(day + (std::fmod(day, 3.0) == 0 ? 0.75 : 0.0));
            for (const int months : {-25, -13, -12, -1, 1, 2, 11, 12, 13, 24}) {
                const TDateTime back = EncodeDate(1, 1, 1), end = EncodeDate(9999, 12, 31);
                const double want = expected(from, months);
                // Steps that leave the supported years have no value to compare; the test above
                // checks some that raise.
                if (want < back.Value || want > end.Value) continue;
                ASSERT_EQ(SumaAFecha(int16_t(months), u'M', from, false).Value, want) << iso(from) << " " << months;
                // Steps of -12, 12 and 24 months are repeated as -1, 1 and 2 years and must land
                // on the same day.
                if (months % 12 == 0) {
                    ASSERT_EQ(SumaAFecha(int16_t(months / 12), u'A', from, false).Value, want) << iso(from);
                }
            }
        }
    }
    // A value that is no date raises, whatever the step.
    EXPECT_THROW(SumaAFecha(1, u'M', TDateTime(1e9), false), EConvertError);
    // NaN compares false with any bound, so a check that only asks whether the value is too small
    // or too large would let it through.
    EXPECT_THROW(SumaAFecha(1, u'A', TDateTime(std::nan("")), false), EConvertError);
}

// In calendar C a forward day step moves on one more day for each 31st it meets, the start date
// included: 15 January plus 30 is 14 February, and 31 January in between makes it 15 February. The
// step of -5 from a 31st gets no such correction, and the month step still stops at the end of
// February.
TEST(SumaAFechaComerc, SkipsEachThirtyFirstOfTheSpanInTheCommercialCalendar) {
    struct Case {
        int16_t amount;
        char16_t unit;
        TDateTime date;
        bool oneDayFirst;
        char16_t calendar;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {30, u'D', at(2023, 1, 15), false, u'C', "2023-02-15"},
        {30, u'D', at(2023, 1, 15), false, u'R', "2023-02-14"},
        {30, u'D', at(2023, 1, 15), false, u'c', "2023-02-14"},  // only upper-case C is commercial
        {1, u'D', at(2023, 1, 31), false, u'C', "2023-02-02"},
        {60, u'D', at(2023, 1, 1), false, u'C', "2023-03-03"},
        {-5, u'D', at(2023, 1, 31), false, u'C', "2023-01-26"},
        {0, u'D', at(2023, 1, 31), false, u'C', "2023-02-01"},
        {0, u'd', at(2023, 1, 30), true, u'C', "2023-02-01"},  // adjusted to the 31st first
        {5, u'D', at(2023, 3, 28, 18), false, u'C', "2023-04-03 18:00:00.000"},
        {360, u'D', at(2023, 1, 1), false, u'C',
         "2024-01-02"},  // six 31sts in the span; 31 December lies in the days added
        {1, u'M', at(2023, 1, 31), false, u'C', "2023-02-28"},
        {2, u'S', at(2023, 1, 1), true, u'C', "2023-01-16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " " << char(c.unit) << " " << iso(c.date) << " "
                                        << char(c.calendar));
        EXPECT_EQ(iso(SumaAFechaComerc(c.amount, QChar(c.unit), c.date, c.oneDayFirst, QChar(c.calendar))), c.expected);
    }
}

// Here M is minutes and S seconds, not months and weeks as for dates, and an unknown unit is no
// error. Carrying runs through all parts: 59.800 seconds plus 1500 milliseconds is 61.300, so
// 10:00 becomes 10:01:01.300.
TEST(SumaATiempo, CarriesUpwardAndReturnsATimeOfDay) {
    struct Case {
        int16_t amount;
        char16_t unit;
        TDateTime time;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {90, u'm', EncodeTime(10, 45, 0, 0), "12:15:00.000"},
        {1500, u'L', EncodeTime(10, 0, 59, 800), "10:01:01.300"},
        {3, u'h', EncodeTime(20, 59, 59, 999), "23:59:59.999"},
        {3600, u'S', EncodeTime(0, 0, 0, 0), "01:00:00.000"},
        {5, u'X', EncodeTime(7, 8, 9, 10), "07:08:09.010"},    // unknown unit adds nothing
        {1, u'M', at(2024, 3, 5, 8, 30), "08:31:00.000"},      // the date part is dropped
        {-15, u'M', EncodeTime(10, 0, 0, 0), "09:45:00.000"},  // borrows from the hour
        {-1, u'L', EncodeTime(10, 0, 0, 0), "09:59:59.999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " " << char(c.unit));
        const TDateTime result = SumaATiempo(c.amount, QChar(c.unit), c.time);
        EXPECT_EQ(clock(result), c.expected);
        // clock() shows only the time of day and would hide a date left in the value, so the range
        // is checked as well.
        EXPECT_LT(result.Value, 1.0);
        EXPECT_GE(result.Value, 0.0);
    }
}

// The result has to stay within one day: 5:00 plus 20 hours would be 25:00, and 32767 minutes are
// more than 22 days.
TEST(SumaATiempo, FailsWhenTheTimeLeavesTheDay) {
    EXPECT_THROW(SumaATiempo(20, u'H', EncodeTime(5, 0, 0, 0)), EConvertError);
    EXPECT_THROW(SumaATiempo(1, u'L', EncodeTime(23, 59, 59, 999)), EConvertError);
    EXPECT_THROW(SumaATiempo(-1, u'L', EncodeTime(0, 0, 0, 0)), EConvertError);
    EXPECT_THROW(SumaATiempo(32767, u'M', EncodeTime(0, 0, 0, 0)), EConvertError);
}

// The first function only turns a 31 into 30. The second also turns the last day of February into
// 30, so the 28th changes in 2023 and 2100 but stays in the leap years 2024 and 2000.
TEST(CommercialAdjustments, TurnThirtyFirstsAndTheEndOfFebruaryIntoThirty) {
    struct Case {
        uint16_t year, month, day;
        uint16_t initial;  // ValidarLimFecCalComInic
        uint16_t full;     // ValidarLimFecCalCom
    };
    const std::vector<Case> cases = {
        {2023, 2, 28, 28, 30}, {2024, 2, 28, 28, 28},  {2024, 2, 29, 29, 30}, {2023, 3, 31, 30, 30},
        {2023, 1, 30, 30, 30}, {2023, 4, 30, 30, 30},  {2023, 2, 27, 27, 27}, {2100, 2, 28, 28, 30},
        {2000, 2, 28, 28, 28}, {2023, 12, 31, 30, 30}, {2023, 7, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        uint16_t y = c.year, m = c.month, d = c.day;
        ValidarLimFecCalComInic(y, m, d);
        EXPECT_EQ(d, c.initial);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        // The first call may have changed d, so the second starts again from the day of the case.
        d = c.day;
        ValidarLimFecCalCom(y, m, d);
        EXPECT_EQ(d, c.full);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
    }
}
