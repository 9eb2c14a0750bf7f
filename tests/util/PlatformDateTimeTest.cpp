/*
 * Checks the numeric side of TDateTime: encoding dates and times into a serial, decoding them
 * back, and converting to and from Qt. Day 0 is 30 December 1899; the integer part holds the day
 * and the fraction the time. Below zero the fraction still counts forward in time, which is why
 * several tests repeat their checks with negative values. Decode and DecodeT gather the output
 * parameters into small structs whose fields are compared one by one.
 */
#include "tests/support/Printers.h"
#include "util/Exceptions.h"
#include "util/TDateTime.h"

#include <QDateTime>
#include <chrono>

using namespace zelvar::util;

namespace {

struct Ymd {
    int y, m, d;
};

Ymd Decode(TDateTime t) {
    uint16_t y, m, d;
    DecodeDate(t, y, m, d);
    return {y, m, d};
}

struct Hms {
    int h, n, s, z;
};

Hms DecodeT(TDateTime t) {
    uint16_t h, n, s, z;
    DecodeTime(t, h, n, s, z);
    return {h, n, s, z};
}

}  // namespace

// 1900 was no leap year, so 28 February is 60 and 1 March follows directly as 61.
TEST(EncodeDate, KnownSerials) {
    struct Row {
        int y, m, d;
        double serial;
    } rows[] = {
        {1899, 12, 30, 0},  {1899, 12, 31, 1},    {1900, 1, 1, 2},     {1900, 2, 28, 60},       {1900, 3, 1, 61},
        {1899, 12, 29, -1}, {2000, 2, 29, 36585}, {2024, 3, 5, 45356}, {9999, 12, 31, 2958465}, {1, 1, 1, -693593},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.serial, EncodeDate(r.y, r.m, r.d).Value) << r.y << '-' << r.m << '-' << r.d;
        const Ymd back = Decode(TDateTime(r.serial));
        EXPECT_EQ(r.y, back.y);
        EXPECT_EQ(r.m, back.m);
        EXPECT_EQ(r.d, back.d);
    }
}

TEST(EncodeDate, WalksEveryDayFrom1900To2100LikeTheStandardCalendar) {
    using namespace std::chrono;
    // The standard library acts as a second, independent calendar, counted from the same day 0.
    const sys_days epoch = sys_days(year{1899} / December / 30);
    for (sys_days day = sys_days(year{1900} / January / 1); day <= sys_days(year{2100} / December / 31);
         day += days{1}) {
        const year_month_day ymd{day};
        const int y = int(ymd.year()), m = int(unsigned(ymd.month())), d = int(unsigned(ymd.day()));
        const double serial = double((day - epoch).count());
        ASSERT_EQ(serial, EncodeDate(y, m, d).Value) << y << '-' << m << '-' << d;
        // The added 0.75, six in the evening, must not move the day.
        const Ymd back = Decode(TDateTime(serial + 0.75));
        ASSERT_EQ(y, back.y);
        ASSERT_EQ(m, back.m);
        ASSERT_EQ(d, back.d);
        // c_encoding counts from Sunday as 0, DayOfWeek from Sunday as 1.
        ASSERT_EQ(int(unsigned(weekday{day}.c_encoding())) + 1, DayOfWeek(TDateTime(serial)));
    }
}

TEST(EncodeDate, RoundTripsEveryDayOfTheSupportedRange) {
    // Goes up by one per date in calendar order, so the serials can have no gap or repeat. The
    // check after the loops also catches a DaysInMonth that returns too few days.
    double expected = MinDateSerial;
    for (int y = 1; y <= 9999; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= DaysInMonth(y, m); ++d) {
                TDateTime t;
                ASSERT_TRUE(TryEncodeDate(y, m, d, t)) << y << '-' << m << '-' << d;
                ASSERT_EQ(expected, t.Value);
                const Ymd back = Decode(t);
                ASSERT_EQ(y, back.y);
                ASSERT_EQ(m, back.m);
                ASSERT_EQ(d, back.d);
                expected += 1;
            }
    EXPECT_EQ(MaxDateSerial + 1.0, expected);
}

TEST(EncodeDate, RejectsInvalidParts) {
    const int rows[][3] = {{0, 1, 1},     {10000, 1, 1}, {2023, 0, 1},  {2023, 13, 1}, {2023, 1, 0},
                           {2023, 2, 29}, {1900, 2, 29}, {2023, 4, 31}, {2024, 1, 32}, {-1, 1, 1}};
    for (const auto& r : rows) {
        TDateTime t(123);
        EXPECT_FALSE(TryEncodeDate(r[0], r[1], r[2], t)) << r[0] << '-' << r[1] << '-' << r[2];
        EXPECT_EQ(123.0, t.Value) << "result left alone on failure";
        EXPECT_EQ(zelvar::testing::MessageOf<EConvertError>([&] { EncodeDate(r[0], r[1], r[2]); }),
                  QString("Invalid argument to date encode"));
    }
    EXPECT_EQ(29, DaysInMonth(2000, 2));
    EXPECT_EQ(28, DaysInMonth(2100, 2));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
}

TEST(EncodeTime, EncodesAndRejects) {
    EXPECT_EQ(0.5, EncodeTime(12, 0, 0, 0).Value);
    EXPECT_EQ(0.25, EncodeTime(6, 0, 0, 0).Value);
    const int bad[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const auto& r : bad)
        EXPECT_EQ(zelvar::testing::MessageOf<EConvertError>([&] { EncodeTime(r[0], r[1], r[2], r[3]); }),
                  QString("Invalid argument to time encode"));
    // Every millisecond of a day decodes back to itself, also on a date far from zero.
    for (int ms = 0; ms < MSecsPerDay; ms += 997) {
        // Splits ms into clock parts: 3988000 gives 1 h, 6 min, 28 s and 0 ms. At this date a
        // double steps by about 0.04 ms, so decoding has to round to the nearest millisecond;
        // cutting off could lose one.
        const TDateTime t = EncodeDateTime(9999, 12, 31, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
        const Hms back = DecodeT(t);
        ASSERT_EQ(ms, ((back.h * 60 + back.n) * 60 + back.s) * 1000 + back.z) << ms;
    }
}

// 29 December at 06:00 is -1 - 0.25, not -1 + 0.25. It follows that -0.5 and 0.5 both mean noon on
// day 0.
TEST(DecodeDateTime, NegativeValuesCountTheTimeAwayFromZero) {
    const TDateTime t(-1.25);
    const Ymd d = Decode(t);
    EXPECT_EQ(1899, d.y);
    EXPECT_EQ(12, d.m);
    EXPECT_EQ(29, d.d);
    EXPECT_EQ(6, DecodeT(t).h);
    EXPECT_EQ(-1.25, EncodeDateTime(1899, 12, 29, 6, 0, 0, 0).Value);
    EXPECT_EQ(30, Decode(TDateTime(-0.5)).d);
    EXPECT_EQ(12, DecodeT(TDateTime(-0.5)).h);
}

TEST(DecodeDateTime, CarriesAFractionThatRoundsToAWholeDay) {
    // The missing 1e-10 of a day is under a hundredth of a millisecond, so the time rounds to
    // 24:00 and the date must move on. It moves forward in time for negative values too: day -1
    // becomes day 0.
    const double almost = 1.0 - 1e-10;  // 23:59:59.99999
    struct Row {
        double value;
        int y, m, d;
    } rows[] = {
        {45356 + almost, 2024, 3, 6},  // 5 March 2024, late
        {-1 - almost, 1899, 12, 30},   // 29 December 1899, late
        {-almost, 1899, 12, 31},
    };
    for (const Row& r : rows) {
        const Ymd d = Decode(TDateTime(r.value));
        EXPECT_EQ(r.y, d.y) << r.value;
        EXPECT_EQ(r.m, d.m) << r.value;
        EXPECT_EQ(r.d, d.d) << r.value;
        const Hms t = DecodeT(TDateTime(r.value));
        EXPECT_EQ(0, t.h + t.n + t.s + t.z) << r.value;
    }
    // The last day has no next one: it stays at its last millisecond.
    const TDateTime last(MaxDateSerial + (1.0 - 2e-9));  // a coarser step this far from zero
    // The gap of 2e-9 of a day is about 0.17 ms, small enough to round to 24:00. A gap of 1e-10
    // would be lost in the double and give the day after the range.
    EXPECT_EQ(31, Decode(last).d);
    const Hms t = DecodeT(last);
    EXPECT_EQ(23, t.h);
    EXPECT_EQ(999, t.z);
}

TEST(DecodeDateTime, OutOfRangeValuesGiveZeroParts) {
    // NaN compares false with every number, so the range check must be written in a way that NaN
    // fails. Zero is no real month, day or weekday, which lets callers recognise the result.
    for (double v : {MaxDateSerial + 1.0, MinDateSerial - 1.0, 1e300, std::nan("")}) {
        const Ymd d = Decode(TDateTime(v));
        EXPECT_EQ(0, d.y + d.m + d.d) << v;
        EXPECT_EQ(0, DayOfWeek(TDateTime(v))) << v;
    }
}

TEST(DateOfTimeOf, SplitTheValue) {
    EXPECT_EQ(45356.0, DateOf(TDateTime(45356.75)).Value);
    EXPECT_EQ(0.75, TimeOf(TDateTime(45356.75)).Value);
    // DateOf cuts toward zero and TimeOf drops the sign, so below zero their sum is not the value:
    // -1 + 0.25 is -0.75.
    EXPECT_EQ(-1.0, DateOf(TDateTime(-1.25)).Value);
    EXPECT_EQ(0.25, TimeOf(TDateTime(-1.25)).Value);
}

TEST(QtConversions, RoundTripLocalDateAndTime) {
    const QDateTime q(QDate(2024, 3, 5), QTime(13, 45, 30, 250));
    const TDateTime t = FromQDateTime(q);
    EXPECT_EQ(EncodeDateTime(2024, 3, 5, 13, 45, 30, 250).Value, t.Value);
    EXPECT_EQ(q, ToQDateTime(t));
    EXPECT_EQ(QDate(1, 1, 1), ToQDate(TDateTime(MinDateSerial)));
    EXPECT_EQ(-693593.0, FromQDate(QDate(1, 1, 1)).Value);
    EXPECT_EQ(-1.25, FromQDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))).Value);
    // The two directions differ: a serial out of range gives an invalid QDate, but an invalid
    // QDate gives 0, which is also a real day.
    EXPECT_FALSE(ToQDate(TDateTime(1e9)).isValid());
    EXPECT_EQ(0.0, FromQDate(QDate()).Value);
}

TEST(NowAndToday, AgreeWithTheClock) {
    const TDateTime before = FromQDateTime(QDateTime::currentDateTime());
    const TDateTime now = Now();
    const TDateTime after = FromQDateTime(QDateTime::currentDateTime());
    EXPECT_LE(before.Value, now.Value);
    EXPECT_LE(now.Value, after.Value);
    const TDateTime today = Today();
    EXPECT_EQ(std::trunc(today.Value), today.Value);
    EXPECT_EQ(FromQDate(QDate::currentDate()).Value, today.Value);
}
