// The weather store's costs on the main thread against their goals: a settings change with 10
// places (one of them renamed) followed by reading the deadline and its tolerance, as the owner
// does after each schedule change (goal: at most 50 µs); and one refresh of 10 places from
// Open-Meteo (starting it, applying the decoded answer, ending it: goal at most 2 ms), beside the
// time the request queue spends building the request and decoding the answer ("decode_us"). The
// goals are the counters "goal_us".
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>
#include "Weather/Service/Tests/Support/OpenMeteoAnswers.h"
#include "Weather/Store/Tests/Support/WeatherEngineFixture.h"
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

void tenPlaceRefresh(benchmark::State& state) {
    const std::vector<std::string_view> names{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
    VirtualClocks clocks;
    ManualExecutor main;
    ManualExecutor queue;
    const std::string body = testing::openMeteoAnswer(
        10, std::chrono::floor<std::chrono::hours>(clocks.wall.time_since_epoch()).count() * 3600, 48);
    auto transport = std::make_shared<ScriptedTransport>(clocks);
    transport->answer = [&](const WeatherRequest&) { return response(200, body); };
    WeatherStore::Environment environment = clocks.environment(std::nullopt, true);
    environment.transport = transport;
    environment.mainExecutor = &main;
    environment.requestQueue = std::shared_ptr<Executor>(&queue, [](Executor*) {});
    auto store =
        std::make_shared<WeatherStore>(settingsWith(names, WeatherProviderID::openMeteo), environment);
    WeatherDemand demand;
    for (std::string_view name : names)
        demand.menuBarLocationIDs.insert(placeID(name));
    store->setDemand(demand);

    using Clock = std::chrono::steady_clock;
    Clock::duration queueTime{};
    for (auto _ : state) {
        WeatherStoreTestAccess::tracking(*store).clear();
        Clock::duration mainTime{};
        const auto timed = [](Clock::duration& total, const std::function<void()>& work) {
            const Clock::time_point start = Clock::now();
            work();
            total += Clock::now() - start;
        };
        timed(mainTime, [&] { store->runDueWork(); });
        while (main.jobCount() > 0 || queue.jobCount() > 0) {
            timed(mainTime, [&] { main.runUntilIdle(); });
            timed(queueTime, [&] { queue.runUntilIdle(); });
        }
        state.SetIterationTime(std::chrono::duration<double>(mainTime).count());
    }
    if (transport->sent.size() != static_cast<std::size_t>(state.iterations()) ||
        store->states().at(placeID("J")).report->fetchedAt != clocks.wall)
        state.SkipWithError("the refresh did not run");
    state.counters["goal_us"] = 2000;
    state.counters["decode_us"] = std::chrono::duration<double, std::micro>(queueTime).count() /
                                  static_cast<double>(state.iterations());
}
BENCHMARK(tenPlaceRefresh)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varnel

BENCHMARK_MAIN();
