/*
 * Checks DiasEntre and DiasEntreConsol, which count the days of a period either by commercial
 * months of 30 days or by the calendar, with both end days included, so 17 May to 17 May is 1. A
 * fixed table and a few single cases pin the special rules. Two sweeps over the years 1900 to 2100
 * then compare the functions with counts built here from EncodeDate and DaysInMonth. In the
 * calendar count DiasEntre ignores the order of the two dates, while DiasEntreConsol keeps the
 * sign.
 */
#include "util/DayCounts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zelvar::util;

namespace {

TDateTime date(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// The first character of these strings selects the rule: A counts calendar days, C counts months
// of 30 days.
const QString real = QStringLiteral("A");
const QString commercial = QStringLiteral("C");

struct DayCountRow {
    const char* name;
    TDateTime start, end;
    // Expected results of DiasEntre with C and A, then of DiasEntreConsol with C and A. In the
    // table the two functions differ under C only in the rows named "February case", and under A
    // only when the end precedes the start.
    int16_t diasEntreC, diasEntreA, consolC, consolA;
};

}  // namespace

TEST(DayCounts, AgreeWithTheReferenceTable) {
    // Worked row: from 28 February to 31 March 2023 the commercial count is 33, because the 28th
    // stands for three days and March gives 30. The calendar count is 1 + 31 = 32.
    const std::vector<DayCountRow> rows = {
        {"January", date(2023, 1, 1), date(2023, 1, 31), 30, 31, 30, 31},
        {"year", date(2023, 1, 1), date(2023, 12, 31), 360, 365, 360, 365},
        {"February common year", date(2023, 2, 1), date(2023, 2, 28), 30, 28, 30, 28},
        {"February leap year to the 28th", date(2024, 2, 1), date(2024, 2, 28), 28, 28, 28, 28},
        {"February leap year", date(2024, 2, 1), date(2024, 2, 29), 30, 29, 30, 29},
        {"end of February to end of March", date(2023, 2, 28), date(2023, 3, 31), 33, 32, 33, 32},
        {"31 January to end of February", date(2023, 1, 31), date(2023, 2, 28), 31, 29, 31, 29},
        {"mid-month to mid-month", date(2023, 1, 15), date(2023, 2, 14), 30, 31, 30, 31},
        {"31 January to 1 March", date(2023, 1, 31), date(2023, 3, 1), 32, 30, 32, 30},
        {"February case, common to leap", date(2023, 2, 28), date(2024, 2, 28), 360, 366, 362, 366},
        {"end of February to leap day", date(2023, 2, 28), date(2024, 2, 29), 363, 367, 363, 367},
        {"February case, leap to common", date(2024, 2, 29), date(2025, 2, 27), 360, 365, 361, 365},
        {"end before start", date(2023, 1, 31), date(2023, 1, 1), -28, 31, -28, -29},
        {"one day", date(2023, 5, 17), date(2023, 5, 17), 1, 1, 1, 1},
        {"the 31st alone", date(2023, 5, 31), date(2023, 5, 31), 1, 1, 1, 1},
    };
    for (const DayCountRow& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(DiasEntre(r.start, r.end, commercial), r.diasEntreC);
        EXPECT_EQ(DiasEntre(r.start, r.end, real), r.diasEntreA);
        EXPECT_EQ(DiasEntreConsol(r.start, r.end, commercial), r.consolC);
        EXPECT_EQ(DiasEntreConsol(r.start, r.end, real), r.consolA);
    }
}

TEST(DayCounts, OnlyTheFirstCharacterOfTheKindCounts) {
    const TDateTime start = date(2023, 1, 1), end = date(2023, 1, 31);
    // The match is exact: lower case or a leading space selects no rule, and the result is then 0
    // rather than an exception.
    for (const char* kind : {"a", "c", "X", "", " C"}) {
        EXPECT_EQ(DiasEntre(start, end, QString::fromUtf8(kind)), 0) << kind;
        EXPECT_EQ(DiasEntreConsol(start, end, QString::fromUtf8(kind)), 0) << kind;
    }
    EXPECT_EQ(DiasEntre(start, end, QStringLiteral("Comercial")), 30);
    EXPECT_EQ(DiasEntreConsol(start, end, QStringLiteral("Anual")), 31);
}

TEST(DayCounts, RealCountCountsWholeDaysBetweenTheMoments) {
    const double d = date(2023, 3, 10).Value;
    // Half a day holds no whole day, so the count is 0 + 1 = 1, although the two moments lie on
    // different dates.
    EXPECT_EQ(DiasEntre(TDateTime(d + 0.75), TDateTime(d + 1.25), real), 1);
    EXPECT_EQ(DiasEntre(TDateTime(d + 1.25), TDateTime(d + 0.75), real), 1);
    EXPECT_EQ(DiasEntreConsol(TDateTime(d + 0.75), TDateTime(d + 1.25), real), 1);
    // Going backward, a part of a day counts as -1, so half a day back gives -1 + 1 = 0. Two full
    // days back give -2 + 1 = -1.
    EXPECT_EQ(DiasEntreConsol(TDateTime(d + 1.25), TDateTime(d + 0.75), real), 0);
    EXPECT_EQ(DiasEntreConsol(TDateTime(d + 1.25), TDateTime(d - 0.75), real), -1);
    // 10:00 a day apart must not come out a hair short of one day.
    EXPECT_EQ(DiasEntre(TDateTime(45000.1), TDateTime(45001.1), real), 2);
    EXPECT_EQ(DiasEntreConsol(TDateTime(45000.1), TDateTime(45001.1), real), 2);
}

TEST(DayCounts, TheFebruaryCaseComparesWholeValues) {
    // With a time of day the start is not "the last day of February" itself.
    const TDateTime start(date(2023, 2, 28).Value + 0.5);
    // From midnight the same two dates give 360 and 362 in the table. A start at noon drops out of
    // that case, and both functions return 361.
    EXPECT_EQ(DiasEntre(start, date(2024, 2, 28), commercial), 361);
    EXPECT_EQ(DiasEntreConsol(start, date(2024, 2, 28), commercial), 361);
}

// Real counts against the position of each day in a walk from 1900 to 2100, with times
// of day that are not exact binary fractions.
TEST(DayCounts, RealCountsAgreeWithAWalkOverEveryDay) {
    // The index in this vector is the day's position in the walk, so entries span places apart are
    // exactly span calendar days apart, whatever the functions under test say.
    std::vector<double> serials;
    for (int y = 1900; y <= 2100; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= DaysInMonth(y, m); ++d) serials.push_back(EncodeDate(y, m, d).Value);
    const double times[] = {0.0, 0.1, 0.3, 0.7};
    int failures = 0;
    const auto count = static_cast<int>(serials.size());
    // The failure limit is checked only between start days, so a single start day can still report
    // more than ten.
    for (int i = 0; i < count && failures < 10; i += 7) {
        // The longest span gives 32001 with both ends counted, which still fits the int16_t
        // results (at most 32767).
        for (int span : {0, 1, 29, 30, 31, 364, 365, 366, 1461, 10000, 32000}) {
            const int j = i + span;
            if (j >= count) continue;
            for (double ti : times) {
                for (double tj : times) {
                    const TDateTime start(serials[i] + ti), end(serials[j] + tj);
                    // Signed whole days from start to end, truncated toward zero.
                    const int whole = span - (tj < ti ? 1 : 0);
                    // If both moments fall on one day and the end has the earlier time, whole is
                    // -1: the signed count expects 0, but the unsigned one 1. With span 1, from
                    // 0.7 to 0.1, whole is 0 and both expect 1.
                    const int unsignedCount = (span == 0 ? 0 : whole) + 1;
                    const int16_t forward = DiasEntre(start, end, real);
                    const int16_t backward = DiasEntre(end, start, real);
                    const int16_t consol = DiasEntreConsol(start, end, real);
                    if (forward != unsignedCount || backward != unsignedCount || consol != whole + 1) {
                        ADD_FAILURE() << "days " << i << " to " << j << " at " << ti << "/" << tj << ": " << forward
                                      << " " << backward << " " << consol << ", expected " << unsignedCount << " "
                                      << whole + 1;
                        ++failures;
                    }
                }
            }
            // Swapped midnights give -span + 1, so 30 days back must be -29.
            if (span > 0 && DiasEntreConsol(TDateTime(serials[j]), TDateTime(serials[i]), real) != 1 - span) {
                ADD_FAILURE() << "backward consol count from day " << j << " to " << i;
                ++failures;
            }
        }
    }
}

// Commercial counts against a day-by-day count of commercial days: each real day is one
// commercial day, a 31st inside the period is none (a 31st start stands for the 30th),
// and the last day of February also stands for the commercial days after it up to the 30th.
TEST(DayCounts, CommercialCountsAgreeWithADayByDayCount) {
    std::vector<double> serials;
    std::vector<int> weight, isThirtyFirst;
    for (int y = 1900; y <= 2100; ++y) {
        for (int m = 1; m <= 12; ++m) {
            const int length = DaysInMonth(y, m);
            for (int d = 1; d <= length; ++d) {
                serials.push_back(EncodeDate(y, m, d).Value);
                // The weights make each month add up to 30: a 31st adds 0, 28 February of a common
                // year adds 31 - 28 = 3, and 29 February adds 2.
                weight.push_back(d == 31 ? 0 : (m == 2 && d == length ? 31 - d : 1));
                isThirtyFirst.push_back(d == 31);
            }
        }
    }
    // prefix[k] is the total weight of the days before day k, so prefix[j + 1] - prefix[i] covers
    // i to j with both ends.
    std::vector<int> prefix(serials.size() + 1, 0);
    for (size_t k = 0; k < serials.size(); ++k) prefix[k + 1] = prefix[k] + weight[k];

    int failures = 0;
    const auto count = static_cast<int>(serials.size());
    for (int i = 0; i < count && failures < 10; i += 3) {
        for (int span : {0, 1, 2, 27, 28, 29, 30, 31, 58, 59, 60, 364, 365, 366, 1000, 3652, 20000}) {
            const int j = i + span;
            if (j >= count) continue;
            const TDateTime start(serials[i]), end(serials[j]);
            uint16_t ys, ms, ds, ye, me, de;
            DecodeDate(start, ys, ms, ds);
            DecodeDate(end, ye, me, de);
            // True when the start is the last day of its February and the end is the last but one
            // of its own. The two functions give different results there, so one expected value
            // cannot serve both.
            const bool februaryCase = ms == 2 && me == 2 && ds == DaysInMonth(ys, 2) && de + 1 == DaysInMonth(ye, 2);
            if (februaryCase) continue;  // its own rule, covered by the reference table
            // From 31 January to 1 March 2023 the weights give 0 + 30 + 1 = 31. The start on a
            // 31st adds 1, which makes the 32 of the table.
            const int expected = prefix[j + 1] - prefix[i] + isThirtyFirst[i];
            const int16_t diasEntre = DiasEntre(start, end, commercial);
            const int16_t consol = DiasEntreConsol(start, end, commercial);
            if (diasEntre != expected || consol != expected) {
                ADD_FAILURE() << "day " << i << " (" << ys << "-" << ms << "-" << ds << ") + " << span << ": "
                              << diasEntre << " " << consol << ", expected " << expected;
                ++failures;
            }
        }
    }
}
