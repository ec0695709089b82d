// The whole-day merge against its goal: a newly fetched report of 24 hours and 7 days merged with
// the place's previous report of the same size (goal: at most 50 µs). The counter "goal_us" carries
// the goal in microseconds, "allocations" the calls to operator new per merge.
#include <benchmark/benchmark.h>

#include <chrono>
#include "Foundation/SystemTimeZones.h"
#include "Support/AllocationCounter.h"
#include "Weather/WeatherReportQueries.h"

namespace varnel {
namespace weather_report_queries_benchmarks {

using namespace std::chrono;

WeatherReport report(Date fetched) {
    WeatherReport result;
    result.fetchedAt = fetched;
    result.current.time = fetched;
    result.current.temperature = 17;
    const Date midnight = Date(sys_days{2024y / June / 20}) + 22h;  // Madrid
    for (int h = 0; h < 24; ++h) {
        HourlyForecast hour;
        hour.time = fetched + hours(h);
        hour.temperature = 15 + h % 7;
        result.hourly.push_back(hour);
    }
    for (int d = 0; d < 7; ++d) {
        DailyForecast day;
        day.date = midnight + days(d);
        day.high = 25;
        day.low = 12;
        result.daily.push_back(day);
    }
    return result;
}

void BM_WholeDayMerge(benchmark::State& state) {
    const auto zone = SystemTimeZones::shared().zone("Europe/Madrid");
    const Date morning = Date(sys_days{2024y / June / 21}) + 5h;
    const Date afternoon = morning + 8h;
    const WeatherReport previous = withWholeDayExtremes(report(morning), nullptr, *zone, morning);
    const WeatherReport fetched = report(afternoon);
    const auto before = bench::allocationCount();
    for (auto _ : state) {
        WeatherReport merged = withWholeDayExtremes(fetched, &previous, *zone, afternoon);
        benchmark::DoNotOptimize(merged);
    }
    state.counters["allocations"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(state.iterations());
    state.counters["goal_us"] = 50;
}
BENCHMARK(BM_WholeDayMerge)->Unit(benchmark::kMicrosecond);

}  // namespace weather_report_queries_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
