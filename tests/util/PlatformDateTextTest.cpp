/*
 * Checks how dates and times turn into text and back: formatting by pattern, parsing with the
 * order and separators of a TFormatSettings, and the century chosen for two-digit years. Several
 * tests walk a table and stream the row's text on failure, so a broken row can be told from its
 * neighbours. Parsed dates are compared as exact doubles with what the Encode functions give, so
 * both ways must arrive at the same value.
 */
#include "tests/support/Printers.h"
#include "util/Exceptions.h"
#include "util/Format.h"

using namespace zelvar::util;

namespace {

// Day, month, minute and second are single digits, so padded and unpadded specifiers give
// different text. Hour 14 does the same for the two clocks: 14 against 2.
const TDateTime Tuesday = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);

// Texts with a short or missing year are resolved against today's date, so the expected year has
// to come from the clock.
int CurrentYear() {
    uint16_t y, m, d;
    DecodeDate(Today(), y, m, d);
    return y;
}

}  // namespace

// What a specifier means depends on its surroundings. In "mm/dd hh:mm" the first mm is the month,
// 03, and the second the minutes, 07. An am/pm marker changes an hour written before it, so 14
// comes out as 2, and the half that is shown keeps the case typed in the pattern: "Am/pM" gives
// "pM".
TEST(FormatDateTime, Specifiers) {
    struct Row {
        const char* format;
        const char* expected;
    } rows[] = {
        {"d", "5"},
        {"dd", "05"},
        {"ddd", "Tue"},
        {"dddd", "Tuesday"},
        {"m", "3"},
        {"mm", "03"},
        {"mmm", "Mar"},
        {"mmmm", "March"},
        {"yy", "24"},
        {"yyyy", "2024"},
        {"y", "24"},
        {"yyy", "2024"},
        {"h", "14"},
        {"hh", "14"},
        {"n", "7"},
        {"nn", "07"},
        {"s", "9"},
        {"ss", "09"},
        {"z", "45"},
        {"zzz", "045"},
        {"dd/mm/yyyy", "05/03/2024"},
        {"hh:nn:ss.zzz", "14:07:09.045"},
        {"hh:mm", "14:07"},  // "m" after an hour is minutes
        {"h:m", "14:7"},
        {"mm/dd hh:mm", "03/05 14:07"},
        {"c", "05/03/2024 14:07:09"},
        {"t", "14:07"},
        {"tt", "14:07:09"},
        {"ddddd", "05/03/2024"},
        {"dddddd", "05/03/2024"},
        {"DD/MM/YYYY HH:NN", "05/03/2024 14:07"},
        {"Dddd", "Tuesday"},
        {"dd 'de' mmmm", "05 de March"},
        {"\"d\"d", "d5"},
        {"'hh'hh", "hh14"},
        {"h:mm am/pm", "2:07 pm"},
        {"h:mm AM/PM", "2:07 PM"},
        {"h:mm Am/pM", "2:07 pM"},
        {"h:mm a/p", "2:07 p"},
        {"hh:mm A/P", "02:07 P"},
        {"h:mm ampm", "2:07 p.m."},
        {"yyyy-mm-dd'T'hh:nn", "2024-03-05T14:07"},
        {"dd t", "05 14:07"},
        {"[x q]", "[x q]"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(QString::fromUtf8(r.expected),
                  FormatDateTime(QString::fromUtf8(r.format), Tuesday, TFormatSettings()))
            << r.format;
}

// On the 12-hour clock hours 0 and 12 both show as 12. A plain modulo 12 would give "0:30 am".
TEST(FormatDateTime, TwelveHourClockAroundMidnightAndNoon) {
    const TFormatSettings fs;
    EXPECT_EQ(QStringLiteral("12:30 am"), FormatDateTime(QStringLiteral("h:nn am/pm"), EncodeTime(0, 30, 0, 0), fs));
    EXPECT_EQ(QStringLiteral("12:00 pm"), FormatDateTime(QStringLiteral("h:nn am/pm"), EncodeTime(12, 0, 0, 0), fs));
    EXPECT_EQ(QStringLiteral("11:59 a.m."), FormatDateTime(QStringLiteral("h:nn ampm"), EncodeTime(11, 59, 0, 0), fs));
    EXPECT_EQ(QStringLiteral("0:30"), FormatDateTime(QStringLiteral("h:nn"), EncodeTime(0, 30, 0, 0), fs));
}

TEST(FormatDateTime, UsesTheSettingsSeparatorsAndNames) {
    TFormatSettings fs;
    fs.DateSeparator = u'-';
    fs.TimeSeparator = u'.';
    // Both name arrays count from zero, months from January and days from Sunday, so index 2 is
    // March here and Tuesday below.
    fs.LongMonthNames[2] = QStringLiteral("marzo");
    fs.ShortDayNames[2] = QStringLiteral("mar");
    EXPECT_EQ(QStringLiteral("05-03-2024 14.07 marzo mar"),
              FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn mmmm ddd"), Tuesday, fs));
}

TEST(FormatDateTime, ElapsedTimesAndOddValues) {
    const TFormatSettings fs;
    const QString elapsed = QStringLiteral("h\"h\":nn\"m\":ss\"s\"");
    EXPECT_EQ(QStringLiteral("1h:05m:09s"), FormatDateTime(elapsed, EncodeTime(1, 5, 9, 0), fs));
    EXPECT_EQ(QStringLiteral("0h:00m:00s"), FormatDateTime(elapsed, TDateTime(0), fs));
    // Day -1 is 29 December 1899, and the quarter day counts forward even below zero, hence 06:00
    // and not 18:00.
    EXPECT_EQ(QStringLiteral("29/12/1899 06:00"),
              FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), TDateTime(-1.25), fs));
    EXPECT_EQ(QStringLiteral("05/03/2024"), FormatDateTime(QStringLiteral("c"), EncodeDate(2024, 3, 5), fs));
    EXPECT_EQ(QStringLiteral("Sat 30/12/1899"), FormatDateTime(QStringLiteral("ddd dd/mm/yyyy"), TDateTime(0), fs));
    // A quote that is not closed turns the rest of the pattern into literal text.
    EXPECT_EQ(QStringLiteral("unterminated"), FormatDateTime(QStringLiteral("'unterminated"), Tuesday, fs));
}

TEST(StrToDate, ReadsDayMonthYearInTheSettingsOrder) {
    const TFormatSettings dmy;
    // The number of digits decides about the century, not the value: 0001 is the year 1, while 24
    // is expanded. The 50 passed here must match the window of the default settings.
    struct Row {
        const char* text;
        int y, m, d;
    } rows[] = {
        {"05/03/2024", 2024, 3, 5},
        {" 5/3/2024 ", 2024, 3, 5},
        {"05 / 03 / 2024", 2024, 3, 5},
        {"29/02/2024", 2024, 2, 29},
        {"31/12/9999", 9999, 12, 31},
        {"1/1/0001", 1, 1, 1},
        {"5/3/24", ExpandTwoDigitYear(24, 50, CurrentYear()), 3, 5},
        {"5/3/80", ExpandTwoDigitYear(80, 50, CurrentYear()), 3, 5},
        {"5/3", CurrentYear(), 3, 5},
    };
    for (const Row& r : rows)
        EXPECT_EQ(EncodeDate(r.y, r.m, r.d).Value, StrToDate(QString::fromUtf8(r.text), dmy).Value) << r.text;

    TFormatSettings mdy;
    mdy.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    EXPECT_EQ(EncodeDate(2024, 3, 5).Value, StrToDate(QStringLiteral("03/05/2024"), mdy).Value);
    TFormatSettings ymd;
    ymd.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    ymd.DateSeparator = u'-';
    EXPECT_EQ(EncodeDate(2024, 3, 5).Value, StrToDate(QStringLiteral("2024-03-05"), ymd).Value);
    EXPECT_EQ(EncodeDate(CurrentYear(), 3, 5).Value, StrToDate(QStringLiteral("03-05"), ymd).Value);
}

TEST(StrToDate, RejectsTextThatIsNoValidDate) {
    for (const char* text :
         {"31/02/2023", "29/02/2023", "", "abc", "05/03/2024x", "05-03-2024", "32/01/2024", "00/01/2024", "05/13/2024",
          "1/1/10000", "05/03/2024 10:00", "5//2024", "/5/2024", "12345/1/1", "5"}) {
        const QString q = QString::fromUtf8(text);
        // The 7 is a marker: a failed try must leave the result as the caller set it.
        TDateTime v(7);
        EXPECT_FALSE(TryStrToDate(q, v, TFormatSettings())) << text;
        EXPECT_EQ(7.0, v.Value);
        EXPECT_EQ(zelvar::testing::MessageOf<EConvertError>([&] { StrToDate(q, TFormatSettings()); }),
                  QString(QStringLiteral("'%1' is not a valid date").arg(q)));
    }
}

TEST(StrToDate, RoundTripsTheShortDateText) {
    const TFormatSettings fs;
    // Starts at 1 January 0001, so years below 100 are covered: their text needs four digits, or
    // reading it back would move them to another century.
    for (double serial = MinDateSerial; serial <= MaxDateSerial; serial += 997) {
        const TDateTime date(serial);
        ASSERT_EQ(serial, StrToDate(DateToStr(date, fs), fs).Value) << DateToStr(date, fs).toStdString();
    }
}

// The window starts 50 years before the given year and spans a hundred. For 2025 it runs from 1975
// to 2074, so 74 and 75 land a century apart.
TEST(ExpandTwoDigitYear, KeepsTheYearInsideTheWindow) {
    EXPECT_EQ(2030, ExpandTwoDigitYear(30, 50, 2025));
    EXPECT_EQ(2074, ExpandTwoDigitYear(74, 50, 2025));
    EXPECT_EQ(1975, ExpandTwoDigitYear(75, 50, 2025));
    EXPECT_EQ(1999, ExpandTwoDigitYear(99, 50, 2025));
    EXPECT_EQ(2000, ExpandTwoDigitYear(0, 50, 2025));
    EXPECT_EQ(2099, ExpandTwoDigitYear(99, 0, 2025));  // no window: this century
}

// A part left out counts as zero, so a time alone gives a value below 1. Digits after the seconds
// are a decimal fraction: .5 is 500 milliseconds, .045 is 45.
TEST(StrToDateTime, ReadsADateATimeOrBoth) {
    const TFormatSettings fs;
    struct Row {
        const char* text;
        TDateTime expected;
    } rows[] = {
        {"05/03/2024 14:07:09", EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)},
        {"05/03/2024   14:07", EncodeDateTime(2024, 3, 5, 14, 7, 0, 0)},
        {"05/03/2024 2:07 pm", EncodeDateTime(2024, 3, 5, 14, 7, 0, 0)},
        {"05/03/2024 12:07 a.m.", EncodeDateTime(2024, 3, 5, 0, 7, 0, 0)},
        {"05/03/2024 14:07:09.5", EncodeDateTime(2024, 3, 5, 14, 7, 9, 500)},
        {"05/03/2024 14:07:09.045", EncodeDateTime(2024, 3, 5, 14, 7, 9, 45)},
        {"05/03/2024", EncodeDate(2024, 3, 5)},
        {"14:07:09", EncodeTime(14, 7, 9, 0)},
        {"29/12/1899 06:00", TDateTime(-1.25)},
    };
    for (const Row& r : rows) EXPECT_EQ(r.expected.Value, StrToDateTime(QString::fromUtf8(r.text), fs).Value) << r.text;

    // An hour needs its minutes, a fraction has at most three digits, and 13 does not go with pm.
    // The message quotes the whole input.
    for (const char* text : {"05/03/2024 25:00", "05/03/2024 14", "12:60", "05/03/2024 14:07 xm", "05/03/2024 13:00 pm",
                             "05/03/2024 14:07:09.1234", "05/03/2024 14:07:"}) {
        const QString q = QString::fromUtf8(text);
        EXPECT_EQ(zelvar::testing::MessageOf<EConvertError>([&] { StrToDateTime(q, fs); }),
                  QString(QStringLiteral("'%1' is not a valid date and time").arg(q)));
    }
    EXPECT_EQ(zelvar::testing::MessageOf<EConvertError>([&] { StrToTime(QStringLiteral("24:00"), fs); }),
              QString("'24:00' is not a valid time"));
    EXPECT_EQ(0.5, StrToTime(QStringLiteral("12:00 PM"), fs).Value);
}

TEST(DateTimeToStr, ShowsTheTimeOnlyWhenThereIsOne) {
    const TFormatSettings fs;
    EXPECT_EQ(QStringLiteral("05/03/2024 14:07:09"), DateTimeToStr(Tuesday, fs));
    EXPECT_EQ(QStringLiteral("05/03/2024"), DateTimeToStr(EncodeDate(2024, 3, 5), fs));
    EXPECT_EQ(QStringLiteral("14:07:09"), TimeToStr(Tuesday, fs));
}
