#include "util/Stopwatch.h"

#include "tests/support/Printers.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace zelvar::util;

namespace {

// Times are fractions of a day, so this factor turns them into milliseconds.
constexpr double msPerDay = 86'400'000.0;

void expectActionRejected(uint8_t number, QChar action) {
    EXPECT_EQ(zelvar::testing::MessageOf<Exception>([&] { Cronometro(number, action); }),
              QStringLiteral("Accion inválida para la función Cronometro"))
        << int(action.unicode());
}

}  // namespace

TEST(Cronometro, ReadsTheTimeSinceItsStartInDays) {
    const TDateTime started = Cronometro(2, u'I');
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const TDateTime elapsed = GetTiempoCronometro(2);
    // The lower bound sits 5 ms under the sleep to allow for clock granularity, and the upper
    // bound of a minute tolerates a slow machine.
    EXPECT_GE(elapsed.Value * msPerDay, 55.0);
    EXPECT_LT(elapsed.Value * msPerDay, 60'000.0);
    EXPECT_LE(started.Value, Now().Value);

    // Starting again restarts from the new moment.
    IniciarCronometro(2);
    EXPECT_LT(GetTiempoCronometro(2).Value * msPerDay, elapsed.Value * msPerDay);
}

// Number 3 must stay unused by the other tests here: once started in the same process, it would
// read a short span instead of the current moment.
TEST(Cronometro, ANeverStartedStopwatchReadsTheCurrentMoment) {
    const double before = Now().Value;
    const double read = Cronometro(3, u'R').Value;
    const double after = Now().Value;
    EXPECT_GE(read, before);
    EXPECT_LE(read, after);
}

TEST(Cronometro, StopwatchesRunIndependently) {
    IniciarCronometro(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    IniciarCronometro(5);
    EXPECT_GT(GetTiempoCronometro(4).Value, GetTiempoCronometro(5).Value);
}

TEST(Cronometro, RejectsActionsOtherThanUpperCaseIAndR) {
    IniciarCronometro(1);
    const double before = GetTiempoCronometro(1).Value;
    for (char16_t action : {u'X', u'i', u'r', u' '}) expectActionRejected(1, QChar(action));
    // Stopwatch 0 does not exist, yet the message is about the action, so the action is checked
    // before the number.
    expectActionRejected(0, u'X');
    EXPECT_GE(GetTiempoCronometro(1).Value, before);  // not restarted by a rejected call
}

TEST(Cronometro, RejectsNumbersOutsideTheTable) {
    // The valid numbers are 1 to 5; 0 and 6 are the neighbours just outside.
    for (uint8_t number : {0, 6, 255}) {
        EXPECT_THROW(Cronometro(number, u'I'), Exception) << int(number);
        EXPECT_THROW(GetTiempoCronometro(number), Exception) << int(number);
    }
}

// Seconds are cut, not rounded: 15.9 s shows as 15 and 59.999 s as 59. When the end precedes the
// start, the sign appears on the nonzero part, as in -15M or -3D.
TEST(TimeEllapsed, SplitsTheSpanIntoDaysHoursMinutesAndWholeSeconds) {
    const double day = EncodeDate(2024, 3, 5).Value;
    const auto clock = [](int h, int m, int s, int ms) { return EncodeTime(h, m, s, ms).Value; };
    struct Case {
        double start, end;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {day + clock(8, 0, 0, 0), day + clock(9, 30, 15, 900), "0D:1H:30M:15S."},
        {day + clock(23, 0, 0, 0), day + 2 + clock(1, 0, 0, 0), "1D:2H:0M:0S."},
        {day + clock(10, 0, 0, 0), day + clock(12, 5, 7, 0), "0D:2H:5M:7S."},
        {day + clock(10, 15, 0, 0), day + clock(10, 0, 0, 0), "0D:0H:-15M:0S."},
        {day + 3, day, "-3D:0H:0M:0S."},
        {day, day, "0D:0H:0M:0S."},
        // Exactly two hours whose double difference is a hair short of 7,200,000 ms.
        {45000.0 + 8.0 / 24, 45000.0 + 10.0 / 24, "0D:2H:0M:0S."},
        {day + clock(0, 0, 0, 0), day + clock(0, 0, 59, 999), "0D:0H:0M:59S."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeEllapsed(TDateTime(c.start), TDateTime(c.end)).toStdString(), c.expected) << c.start;
}
