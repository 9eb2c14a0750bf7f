// The text form of date-times that the data layer sends and reads, against the project's
// own decoding and formatting, across day ends and the ends of the supported range.
#include "tests/support/Printers.h"
#include "util/Format.h"
#include "util/TDateTime.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>

namespace zelvar::util {
namespace {

// FormatDateTime's reading of the value, in the text form (milliseconds only when set).
QString Formatted(TDateTime value) {
    // In this pattern mm is the month and nn the minutes. The last four characters go only when
    // they are ".000", which matches the form that omits zero milliseconds.
    QString text = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), value);
    if (text.endsWith(QLatin1String(".000"))) text.chop(4);
    return text;
}

TEST(IsoDateTimeText, AgreesWithTheFormattingAcrossDayEnds) {
    // Serial 0 is 30 December 1899, so the list has days on both sides of it as well as both ends
    // of the range.
    const int32_t days[] = {MinDateSerial, -36522, -1, 0, 1, 36584, 45351, MaxDateSerial - 1, MaxDateSerial};
    // Milliseconds and half milliseconds around midnight, as fractions of a day.
    std::vector<double> instants;
    for (double ms : {0.0, 0.5, 1.0, 1.5, 2.5, 2062.5, 43199999.5, 86399998.0, 86399998.5, 86399999.0, 86399999.4,
                      86399999.5, 86399999.9})
        instants.push_back(ms / MSecsPerDay);
    // The largest double below 1 is closer to midnight than any millisecond, so plain rounding
    // would reach the next day.
    instants.push_back(std::nextafter(1.0, 0.0));
    for (const int32_t day : days) {
        for (const double fraction : instants) {
            const TDateTime value = ComposeDateTime(TDateTime(day), TDateTime(fraction));
            int32_t serial, ms;
            if (!SplitDateTime(value, serial, ms)) continue;  // 1 Jan 0001 less a whole day, in doubles
            SCOPED_TRACE(::testing::Message() << day << " + " << fraction * MSecsPerDay << " ms");
            const QString text = IsoDateTimeText(value);
            // Two independent routes to the same text must agree: the ISO functions and the
            // general formatter.
            EXPECT_EQ(text, Formatted(value));
            EXPECT_EQ(IsoDateText(value), text.left(10));
            // The date takes ten characters and the separator one, so the time starts at index 11.
            EXPECT_EQ(IsoTimeText(value), text.mid(11));
            const QDateTime qt = ToQDateTime(value);
            ASSERT_TRUE(qt.isValid());
            // Qt writes three millisecond digits every time. Its text is cut to the length of
            // ours, which has none at a whole second.
            EXPECT_EQ(qt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).left(text.size()), text);
            TDateTime back;
            ASSERT_TRUE(TryParseIsoDateTime(text, back)) << text.toStdString();
            // The round trip is compared as text, because a value such as 0.5 ms past midnight
            // cannot come back as the same double from whole milliseconds.
            EXPECT_EQ(IsoDateTimeText(back), text);
            EXPECT_EQ(IsoDateTimeText(FromQDateTime(qt)), text);
        }
    }
}

TEST(IsoDateTimeText, HalfMillisecondsAndTheLastDayOfTheRange) {
    // 3/2048 of a day is exactly 126562.5 ms, and the text must show 562, not 563.
    EXPECT_EQ(IsoDateTimeText(TDateTime(3.0 / 2048)), QStringLiteral("1899-12-30 00:02:06.562"));
    const TDateTime lastDay = EncodeDate(9999, 12, 31);
    EXPECT_EQ(IsoDateTimeText(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)),
              QStringLiteral("9999-12-31 23:59:59.999"));
    // The last instant before the end of the range must stay at .999, since there is no following
    // day to round into.
    EXPECT_EQ(IsoDateTimeText(TDateTime(std::nextafter(lastDay.Value + 1.0, 0.0))),
              QStringLiteral("9999-12-31 23:59:59.999"));
    EXPECT_EQ(IsoDateTimeText(EncodeDate(2024, 2, 29)), QStringLiteral("2024-02-29 00:00:00"));
    // In a negative value the whole part gives the day and the fraction still counts forward from
    // midnight: -1.25 is day -1 at 06:00.
    EXPECT_EQ(IsoDateText(TDateTime(-1.25)), QStringLiteral("1899-12-29"));
    EXPECT_EQ(IsoTimeText(TDateTime(-1.25)), QStringLiteral("06:00:00"));
    // A value beyond the last day, or one that is not a number, gives an empty text instead of an
    // exception.
    EXPECT_TRUE(IsoDateTimeText(TDateTime(MaxDateSerial + 1.0)).isEmpty());
    EXPECT_TRUE(IsoDateText(TDateTime(std::nan(""))).isEmpty());
}

TEST(IsoDateTimeText, ParsesTheFormsDatabasesReturn) {
    struct Case {
        const char* Text;
        const char* Read;  // empty: refused
    };
    // The time may be left out or stop at the minutes, and outer spaces are ignored. Fraction
    // digits are read by place, so .25 is 250 ms. Fields need their full width, and a point must
    // be followed by digits.
    const Case cases[] = {
        {"2024-03-01", "2024-03-01 00:00:00"},
        {"2024-03-01 13:45", "2024-03-01 13:45:00"},
        {"2024-03-01T13:45:30", "2024-03-01 13:45:30"},
        {" 2024-03-01 13:45:30.25 ", "2024-03-01 13:45:30.250"},
        {"2024-03-01 13:45:30.123456", "2024-03-01 13:45:30.123"},
        {"0001-01-01 00:00:00", "0001-01-01 00:00:00"},
        {"2023-02-29", ""},
        {"10000-01-01 00:00:00", ""},
        {"2024-03-01 24:00:00", ""},
        {"2024-03-01 13:45:30.", ""},
        {"2024-3-1", ""},
        {"01/03/2024", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TDateTime value;
        const bool ok = TryParseIsoDateTime(QString::fromLatin1(c.Text), value);
        EXPECT_EQ(ok, *c.Read != '\0');
        // The value is read only after success, so nothing is assumed about it when the text is
        // refused.
        if (ok) {
            EXPECT_EQ(IsoDateTimeText(value), QString::fromLatin1(c.Read));
        }
    }
}

}  // namespace
}  // namespace zelvar::util
