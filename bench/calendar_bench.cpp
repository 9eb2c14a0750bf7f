// Calendar, day-count, formatting and rounding operations, each beside a standard-library
// anchor doing the same job in the same run; the ratios are printed at the end.
#include "util/Calendar.h"
#include "util/DateArithmetic.h"
#include "util/DayCounts.h"
#include "util/Format.h"
#include "util/Rounding.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace zelvar::util;
namespace chr = std::chrono;

namespace {

// The mask works because the count is a power of two: 4096 & 4095 is 0, so the index wraps without
// a division.
constexpr size_t inputCount = 4096;  // a power of two, cycled through with a mask
// Serial number of 1970-01-01, the day from which sys_days counts.
constexpr int serialOfUnixEpoch = 25569;

// The seed is fixed, so each run measures the same dates. The table is built on the first call,
// which is why the benchmarks fetch it before their timed loop.
const std::vector<int>& serials() {
    static const std::vector<int> values = [] {
        std::mt19937 random(20240305);
        std::uniform_int_distribution<int> day(EncodeDate(1950, 1, 1), EncodeDate(2050, 12, 31));
        std::vector<int> v(inputCount);
        for (int& s : v) s = day(random);
        return v;
    }();
    return values;
}

// Spans start at 0, so an end date made from a serial plus its span never comes before the start.
const std::vector<int>& spans() {
    static const std::vector<int> values = [] {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> span(0, 3650);
        std::vector<int> v(inputCount);
        for (int& s : v) s = span(random);
        return v;
    }();
    return values;
}

// Amounts as the interface sums them: cents up to ten million units, both signs.
const std::vector<long double>& amounts() {
    static const std::vector<long double> values = [] {
        std::mt19937_64 random(11);
        std::uniform_int_distribution<long long> cents(-1'000'000'000LL, 1'000'000'000LL);
        std::vector<long double> v(inputCount);
        for (long double& a : v) a = static_cast<long double>(cents(random)) / 100.0L;
        return v;
    }();
    return values;
}

// Shifts a serial to the Unix day count: 45322 becomes 19753, which is 2024-01-31.
chr::sys_days toSysDays(int serial) {
    return chr::sys_days(chr::days(serial - serialOfUnixEpoch));
}

// Takes a date apart with three separate calls and encodes it again; the anchor gets its three
// fields from a single conversion.
void EncodeDateC_YearMonthDay(benchmark::State& state) {
    const auto& in = serials();
    size_t i = 0;
    for (auto _ : state) {
        const TDateTime date(in[i++ & (inputCount - 1)]);
        // DoNotOptimize keeps the result in use, otherwise the compiler could drop the work being
        // timed.
        benchmark::DoNotOptimize(EncodeDateC(int16_t(Year(date)), int16_t(Month(date)), int16_t(Day(date))));
    }
}

void Chrono_YearMonthDayRoundTrip(benchmark::State& state) {
    const auto& in = serials();
    size_t i = 0;
    for (auto _ : state) {
        const chr::year_month_day ymd(toSysDays(in[i++ & (inputCount - 1)]));
        benchmark::DoNotOptimize(chr::sys_days(ymd));
    }
}

void SumaAFecha_Months(benchmark::State& state) {
    const auto& in = serials();
    size_t i = 0;
    for (auto _ : state) {
        const size_t k = i++ & (inputCount - 1);
        // The months run from -12 to 12 with the index: k = 0 gives -12, k = 24 gives 12 and k =
        // 25 starts over. The anchor uses the same expression, so both do the same shifts.
        benchmark::DoNotOptimize(SumaAFecha(int16_t(k % 25) - 12, u'M', TDateTime(in[k]), false));
    }
}

void Chrono_AddMonthsClamped(benchmark::State& state) {
    const auto& in = serials();
    size_t i = 0;
    for (auto _ : state) {
        const size_t k = i++ & (inputCount - 1);
        chr::year_month_day ymd = chr::year_month_day(toSysDays(in[k])) + chr::months(int(k % 25) - 12);
        // Adding months keeps the day number, so 31 January 2024 plus one month gives an invalid
        // 31 February; it is brought back to the 29th.
        if (!ymd.ok()) ymd = ymd.year() / ymd.month() / chr::last;
        benchmark::DoNotOptimize(chr::sys_days(ymd));
    }
}

void DiasEntre_Commercial(benchmark::State& state) {
    const auto& in = serials();
    const auto& span = spans();
    // Built outside the loop, so that creating the string is not timed.
    const QString commercial = QStringLiteral("C");
    size_t i = 0;
    for (auto _ : state) {
        const size_t k = i++ & (inputCount - 1);
        benchmark::DoNotOptimize(DiasEntre(TDateTime(in[k]), TDateTime(in[k] + span[k]), commercial));
    }
}

void Chrono_CommercialDays(benchmark::State& state) {
    const auto& in = serials();
    const auto& span = spans();
    size_t i = 0;
    for (auto _ : state) {
        const size_t k = i++ & (inputCount - 1);
        const chr::year_month_day a(toSysDays(in[k])), b(toSysDays(in[k] + span[k]));
        const auto day = [](const chr::year_month_day& d) { return std::min(unsigned(d.day()), 30u); };
        // Counts months of 30 days with both ends included. From 15 January to 31 March 2024, the
        // 31st counts as 30: 0 + 2 * 30 + 30 - 15 + 1 = 76.
        const int count = (int(b.year()) - int(a.year())) * 360 +
                          (int(unsigned(b.month())) - int(unsigned(a.month()))) * 30 + int(day(b)) - int(day(a)) + 1;
        benchmark::DoNotOptimize(count);
    }
}

void FormatFloat_SixHashes(benchmark::State& state) {
    const auto& in = amounts();
    const QString pattern = QStringLiteral("######");
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(FormatFloat(pattern, in[i++ & (inputCount - 1)]));
}

void ToChars_FixedNoDecimals(benchmark::State& state) {
    const auto& in = amounts();
    size_t i = 0;
    char buffer[64];
    for (auto _ : state) {
        // The conversion to double happens inside the timed loop and is part of the anchor's cost.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, double(in[i++ & (inputCount - 1)]),
                                          std::chars_format::fixed, 0);
        benchmark::DoNotOptimize(result.ptr);
        // Makes the compiler treat the buffer as read, so the writes of the digits cannot be
        // removed.
        benchmark::ClobberMemory();
    }
}

void RedondearVenez_Amounts(benchmark::State& state) {
    const auto& in = amounts();
    size_t i = 0;
    // The factor adds decimals beyond the cents, so there is something to round: 123.45 becomes
    // 123.57345. The anchor multiplies in the same way, so the cost falls on both sides.
    for (auto _ : state) benchmark::DoNotOptimize(RedondearVenez(in[i++ & (inputCount - 1)] * 1.001L));
}

void ToChars_FixedTwoDecimals(benchmark::State& state) {
    const auto& in = amounts();
    size_t i = 0;
    char buffer[64];
    for (auto _ : state) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, double(in[i++ & (inputCount - 1)] * 1.001L),
                                          std::chars_format::fixed, 2);
        benchmark::DoNotOptimize(result.ptr);
        benchmark::ClobberMemory();
    }
}

// Ties an operation to its anchor by the function names under which they are registered.
struct Pair {
    const char* subject;
    const char* anchor;
};

// These names must match the BENCHMARK registrations exactly; a pair with an unknown name is left
// out of the ratios without a message.
const Pair pairs[] = {
    {"EncodeDateC_YearMonthDay", "Chrono_YearMonthDayRoundTrip"},
    {"SumaAFecha_Months", "Chrono_AddMonthsClamped"},
    {"DiasEntre_Commercial", "Chrono_CommercialDays"},
    {"FormatFloat_SixHashes", "ToChars_FixedNoDecimals"},
    {"RedondearVenez_Amounts", "ToChars_FixedTwoDecimals"},
};

// Keeps the time per iteration of every run so that the ratios can be printed after them.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions, the single runs come first and the median then replaces their
            // value; other aggregates, such as the mean or the deviation, are ignored.
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                nanoseconds[run.run_name.function_name] = run.GetAdjustedRealTime() * multiplier(run.time_unit);
        }
        // The base class still prints the usual table.
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        std::printf("\n%-26s %12s  %-30s %12s  %7s\n", "operation", "ns/call", "anchor", "ns/call", "ratio");
        for (const Pair& p : pairs) {
            const auto s = nanoseconds.find(p.subject), a = nanoseconds.find(p.anchor);
            // A filter on the command line can leave one half of a pair unmeasured, and then there
            // is no ratio to print.
            if (s == nanoseconds.end() || a == nanoseconds.end()) continue;
            std::printf("%-26s %12.2f  %-30s %12.2f  %7.2f\n", p.subject, s->second, p.anchor, a->second,
                        s->second / a->second);
        }
    }

private:
    // Adjusted times come in each run's own unit, so they are brought to nanoseconds before being
    // compared: 2 microseconds become 2000.
    static double multiplier(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kSecond:
                return 1e9;
            case benchmark::kMillisecond:
                return 1e6;
            case benchmark::kMicrosecond:
                return 1e3;
            case benchmark::kNanosecond:
                return 1.0;
        }
        return 1.0;
    }

    std::map<std::string, double> nanoseconds;
};

}  // namespace

BENCHMARK(EncodeDateC_YearMonthDay);
BENCHMARK(Chrono_YearMonthDayRoundTrip);
BENCHMARK(SumaAFecha_Months);
BENCHMARK(Chrono_AddMonthsClamped);
BENCHMARK(DiasEntre_Commercial);
BENCHMARK(Chrono_CommercialDays);
BENCHMARK(FormatFloat_SixHashes);
BENCHMARK(ToChars_FixedNoDecimals);
BENCHMARK(RedondearVenez_Amounts);
BENCHMARK(ToChars_FixedTwoDecimals);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv; whatever remains is unknown and ends the
    // program before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the runs, because ReportRuns fills the table of times as they finish.
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
