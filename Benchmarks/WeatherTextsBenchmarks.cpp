// The days of a forecast built from its steps, each with its summary in words, against their goals
// (the counter "goal_us", in microseconds): a week of 168 one-hour steps (goal: at most 300 µs) and
// a list shaped as the MET Norway forecast gives it, 60 one-hour steps then 6-hour steps to the
// tenth day (goal: at most 300 µs). Every step carries every value, and the weather changes through
// each day so that every kind of sentence is worked out.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>
#include "Foundation/SystemTimeZones.h"
#include "Weather/Texts/DailySummaryDays.h"

namespace varnel {
namespace weather_texts_benchmarks {

using namespace std::chrono;

/// `count` steps of `length` hours from `first`, the weather turning with the hour.
void appendSteps(std::vector<ForecastStep>& steps, Date first, int count, int length) {
    constexpr std::array<WeatherCondition, 8> conditions{
        WeatherCondition::fog,          WeatherCondition::clear,      WeatherCondition::partlyCloudy,
        WeatherCondition::cloudy,       WeatherCondition::lightRain,  WeatherCondition::rain,
        WeatherCondition::thunderstorm, WeatherCondition::mostlyClear};
    for (int i = 0; i < count; ++i) {
        const int hour = static_cast<int>(steps.size()) * length;
        steps.push_back(ForecastStep{first + hours(i * length), length,
                                     conditions[static_cast<std::size_t>(hour / 3 % 8)],
                                     10.0 + hour % 24 * 0.8, 12.0 + hour % 24 * 0.8, 8.0 + hour % 24 * 0.8,
                                     hour % 10 * 0.1, hour % 7 * 0.2, 2.0 + hour % 13, 4.0 + hour % 19,
                                     hour * 15.0, hour % 11 * 0.1, hour % 9 * 1.0, 0.7});
    }
}

void summarise(benchmark::State& state, const std::vector<ForecastStep>& steps, Date now) {
    SystemTimeZones zones;
    const auto zone = zones.zoneOrUTC("Europe/Madrid");
    std::size_t produced = 0;
    for (auto _ : state) {
        const auto days = DailySummary::days(steps, *zone, now);
        produced = days.size();
        benchmark::DoNotOptimize(days.data());
    }
    state.counters["days"] = static_cast<double>(produced);
    state.counters["goal_us"] = 300;
}

const Date midnight = Date(sys_days{2024y / June / 20} + 22h);  // 2024-06-21 00:00 in Madrid

void daysOfAWeekHourly(benchmark::State& state) {
    std::vector<ForecastStep> steps;
    appendSteps(steps, midnight, 168, 1);
    summarise(state, steps, midnight + 30min);
}
BENCHMARK(daysOfAWeekHourly)->Unit(benchmark::kMicrosecond);

void daysOfAMETForecast(benchmark::State& state) {
    std::vector<ForecastStep> steps;
    appendSteps(steps, midnight, 60, 1);
    std::vector<ForecastStep> later;
    appendSteps(later, midnight + 60h, 30, 6);
    steps.insert(steps.end(), later.begin(), later.end());
    summarise(state, steps, midnight + 30min);
}
BENCHMARK(daysOfAMETForecast)->Unit(benchmark::kMicrosecond);

}  // namespace weather_texts_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
