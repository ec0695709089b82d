// The weather store's cost on the main thread against its goal: a settings change with 10 places
// (one of them renamed) followed by reading the deadline and its tolerance, as the owner does after
// each schedule change (goal: at most 50 µs). The goal is the counter "goal_us".
#include <benchmark/benchmark.h>

#include <string>
#include <vector>
#include "Weather/Store/Tests/Support/WeatherStoreFixture.h"
#include "Weather/Store/WeatherStore.h"

namespace varnel {
namespace {

using namespace weather_store_test;

void settingsChangeAndDeadline(benchmark::State& state) {
    const std::vector<std::string_view> names{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
    const WeatherSettings settings = settingsWith(names);
    WeatherSettings renamed = settings;
    renamed.locations[4].name = "Renamed";
    VirtualClocks clocks;
    WeatherStore store(settings, clocks.environment("/nonexistent/weather.json"));
    WeatherDemand demand;
    demand.menuBarLocationIDs.insert(placeID("A"));
    demand.popoverLocationID = placeID("E");
    store.setDemand(demand);
    for (std::string_view name : names)
        answer(store, placeID(name), clocks.wall);
    int scheduleChanges = 0;
    store.onScheduleChange = [&] { ++scheduleChanges; };

    bool flip = false;
    for (auto _ : state) {
        store.setSettings(flip ? settings : renamed);
        flip = !flip;
        benchmark::DoNotOptimize(store.nextDeadline());
        benchmark::DoNotOptimize(store.deadlineTolerance());
    }
    state.counters["goal_us"] = 50;
    state.counters["schedule_changes"] = scheduleChanges;
}
BENCHMARK(settingsChangeAndDeadline)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varnel

BENCHMARK_MAIN();
