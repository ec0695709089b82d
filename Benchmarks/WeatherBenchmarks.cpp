// The weather model's costs against their goals: a full report (current conditions, 24 hours,
// 7 days, 168 steps, every optional value present) written to its stored text (goal: at most 1 ms)
// and read back from it (goal: at most 1 ms); a cached time zone found by name (goal: at most
// 1 µs); the start of a local day plus the start of the next (goal: at most 5 µs); and the
// validation of a report of 60 hours, 12 days and 240 steps (goal: at most 50 µs, allocating
// nothing beyond the result's three lists); the sun's and the moon's times of a day (goals: at
// most 50 and 250 µs, with one allocation each, the day's scan); the measurement runs' sample report
// (goal: at most 2 ms). Each benchmark carries its goal in
// microseconds as the counter "goal_us"; "allocations" counts the calls to operator new per
// validation or day.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include "Foundation/DayCalendar.h"
#include "Foundation/JSONText.h"
#include "Foundation/SystemTimeZones.h"
#include "Support/AllocationCounter.h"
#include "Weather/Astronomy/Astronomy.h"
#include "Weather/WeatherMeasurementSample.h"
#include "Weather/WeatherReport.h"

namespace varnel {
namespace weather_benchmarks {

using namespace std::chrono;
using std::chrono::days;  // not varnel::days(LongHistoryRange), which would be found first

WeatherReport fullReport() {
    const Date start = Date(sys_days{2024y / June / 21} + 12h);
    WeatherReport report;
    report.locationID = UUID::random();
    report.provider = WeatherProviderID::metNorway;
    report.fetchedAt = start;
    report.validUntil = start + 2h;
    report.current = CurrentConditions{start,  WeatherCondition::partlyCloudy,
                                       true,   27.4,
                                       28.1,   true,
                                       14.2,   0.44,
                                       1016.3, 3.6,
                                       7.9,    225,
                                       8.3,    24000,
                                       0.31};
    for (int h = 0; h < 24; ++h) {
        report.hourly.push_back(HourlyForecast{start + hours(h), WeatherCondition::showers, h < 8,
                                               20.0 + h * 0.37, 0.35, 0.6, 4.1, 9.2, 240.5, 0.62, 7.1, 0.41});
    }
    for (int d = 0; d < 7; ++d) {
        DailyForecast day{start + days(d),
                          WeatherCondition::thunderstorm,
                          31.2 - d,
                          18.9 + d * 0.1,
                          0.7,
                          12.4,
                          6.3,
                          15.8,
                          250,
                          9,
                          "Thunderstorms in the afternoon. Strong gusts in the evening.",
                          true};
        day.coveredFrom = start;
        day.pastHigh = 26.5;
        day.pastLow = 18.9;
        report.daily.push_back(day);
    }
    for (int s = 0; s < 168; ++s) {
        report.steps.push_back(ForecastStep{start + hours(s), 1, WeatherCondition::rain, 12.5 + s * 0.01,
                                            13.1, 11.9, 0.4, 0.2, 5.5, 11.1, 180.25, 0.8, 2.5, 0.77});
    }
    return report;
}

void reportEncode(benchmark::State& state) {
    const WeatherReport report = fullReport();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = weatherReportText(report);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["goal_us"] = 1000;
}
BENCHMARK(reportEncode)->Unit(benchmark::kMicrosecond);

// The JSON value of the report, for a document that holds it (the weather cache), and its text.
void reportValueAndText(benchmark::State& state) {
    const WeatherReport report = fullReport();
    for (auto _ : state) {
        const std::string text = jsonText(toJSON(report));
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(reportValueAndText)->Unit(benchmark::kMicrosecond);

void reportDecode(benchmark::State& state) {
    const std::string text = weatherReportText(fullReport());
    for (auto _ : state) {
        auto report = weatherReportFromJSON(nlohmann::ordered_json::parse(text));
        benchmark::DoNotOptimize(report);
        if (!report) state.SkipWithError("the report did not read back");
    }
    state.counters["goal_us"] = 1000;
}
BENCHMARK(reportDecode)->Unit(benchmark::kMicrosecond);

void cachedZoneLookup(benchmark::State& state) {
    SystemTimeZones zones;
    if (!zones.zone("Europe/Madrid")) state.SkipWithError("no Europe/Madrid");
    for (auto _ : state)
        benchmark::DoNotOptimize(zones.zone("Europe/Madrid"));
    state.counters["goal_us"] = 1;
}
BENCHMARK(cachedZoneLookup)->Unit(benchmark::kNanosecond);

void startOfDayAndNext(benchmark::State& state) {
    SystemTimeZones zones;
    DayCalendar calendar(*zones.zoneOrUTC("Europe/Madrid"));
    Date instant = Date(sys_days{2024y / March / 30} + 15h);
    for (auto _ : state) {
        const Date start = calendar.startOfDay(instant);
        const std::optional<Date> next = calendar.startOfDay(start, 1);
        benchmark::DoNotOptimize(next);
        instant += 7h;  // walk through the year, across its clock changes
    }
    state.counters["goal_us"] = 5;
}
BENCHMARK(startOfDayAndNext)->Unit(benchmark::kNanosecond);

// A report as a provider hands it over: 60 hours from 12 hours ago, 12 days, 240 hourly steps,
// every value present and plausible, in time order.
WeatherReport reportToValidate(Date now) {
    WeatherReport report = fullReport();
    report.fetchedAt = now;
    report.current.time = now;
    report.hourly.clear();
    for (int h = 0; h < 60; ++h)
        report.hourly.push_back(HourlyForecast{now - 12h + hours(h), WeatherCondition::rain, true,
                                               15.0 + h * 0.1, 0.5, 1.2, 4, 8, 200, 0.9, 1, 0.8});
    report.daily.resize(12, report.daily.front());
    for (int d = 0; d < 12; ++d)
        report.daily[static_cast<std::size_t>(d)].date = now - 12h + days(d);
    report.steps.clear();
    for (int s = 0; s < 240; ++s)
        report.steps.push_back(ForecastStep{now - 12h + hours(s), 1, WeatherCondition::rain, 12.5, 13.1, 11.9,
                                            0.4, 0.2, 5.5, 11.1, 180.25, 0.8, 2.5, 0.77});
    return report;
}

// The caller keeps its report: the result's lists are new, with the days' summary texts.
void validatedCopy(benchmark::State& state) {
    const Date now = Date(sys_days{2024y / June / 21} + 12h);
    const WeatherReport report = reportToValidate(now);
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        auto result = validated(report, now);
        benchmark::DoNotOptimize(result);
    }
    state.counters["allocations"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(state.iterations());
    state.counters["goal_us"] = 50;
}
BENCHMARK(validatedCopy)->Unit(benchmark::kMicrosecond);

// The caller moves its report in: its storage is reused.
void validatedMoved(benchmark::State& state) {
    const Date now = Date(sys_days{2024y / June / 21} + 12h);
    const WeatherReport report = reportToValidate(now);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WeatherReport input = report;
        state.ResumeTiming();
        const std::uint64_t before = bench::allocationCount();
        auto result = validated(std::move(input), now);
        allocations += bench::allocationCount() - before;
        benchmark::DoNotOptimize(result);
    }
    state.counters["allocations"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["goal_us"] = 50;
}
BENCHMARK(validatedMoved)->Unit(benchmark::kMicrosecond);

// One local day of Madrid's after another through a year, its clock changes included, with the
// calendar the day panel keeps.
template <typename Day>
void astronomyDay(benchmark::State& state, Day day, double goalMicroseconds) {
    SystemTimeZones zones;
    DayCalendar calendar(*zones.zoneOrUTC("Europe/Madrid"));
    Date on = Date(sys_days{2024y / January / 1} + 12h);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench::allocationCount();
        auto result = day(on, 40.42, -3.7, calendar);
        allocations += bench::allocationCount() - before;
        benchmark::DoNotOptimize(result);
        on += 24h;
    }
    state.counters["allocations"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["goal_us"] = goalMicroseconds;
}

void astronomySun(benchmark::State& state) { astronomyDay(state, Astronomy::sun, 50); }
BENCHMARK(astronomySun)->Unit(benchmark::kMicrosecond);

void astronomyMoon(benchmark::State& state) { astronomyDay(state, Astronomy::moon, 250); }
BENCHMARK(astronomyMoon)->Unit(benchmark::kMicrosecond);

// The measurement runs' sample: 168 steps, 24 hours and 7 days with their summaries (goal: at most
// 2 ms).
void sampleReport(benchmark::State& state) {
    const varnel::Date now = std::chrono::system_clock::now();
    for (auto _ : state) {
        varnel::WeatherReport report = varnel::WeatherMeasurementSample::report(now);
        benchmark::DoNotOptimize(report);
        if (report.steps.size() != 168) state.SkipWithError("not a whole sample");
    }
    state.counters["goal_us"] = 2000;
}
BENCHMARK(sampleReport)->Unit(benchmark::kMicrosecond);

}  // namespace weather_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
