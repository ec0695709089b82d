// The weather store's costs on the main thread against their goals: a settings change with 10
// places (one of them renamed) followed by reading the deadline and its tolerance, as the owner
// does after each schedule change (goal: at most 50 µs); and one refresh of 10 places from
// Open-Meteo (starting it, applying the decoded answer, ending it: goal at most 2 ms), beside the
// time the request queue spends building the request and decoding the answer ("decode_us"); the
// cache file of 10 full reports, near its 128 KiB limit, written by `persist()` and read by a new
// store (goals: at most 5 ms each, "file_bytes" its size). The goals are the counters "goal_us".
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "Weather/Service/Tests/Support/OpenMeteoAnswers.h"
#include "Weather/Store/Tests/Support/WeatherEngineFixture.h"
#include "Weather/Store/Tests/Support/WeatherStoreFixture.h"
#include "Weather/Store/WeatherStore.h"

namespace varnel {
namespace weather_store_benchmarks {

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

/// A report of the place with 24 hours and 10 days, every optional value present, timed from `now`.
WeatherReport fullReport(std::string_view name, Date now) {
    WeatherReport report = reportOf(placeID(name), now - 5min);
    for (int i = 0; i < 24; ++i) {
        HourlyForecast hour;
        hour.time = now + std::chrono::hours(i);
        hour.condition = WeatherCondition::partlyCloudy;
        hour.isDaylight = i < 10;
        hour.temperature = 12.25 + i * 0.37;
        hour.precipitationProbability = 0.125;
        hour.precipitationAmount = 0.4;
        hour.windSpeed = 3.75;
        hour.windGust = 8.125;
        hour.windDirection = 215.5;
        hour.cloudCover = 0.625;
        hour.uvIndex = 2.25;
        hour.humidity = 0.7125;
        report.hourly.push_back(hour);
    }
    for (int i = 0; i < 10; ++i) {
        DailyForecast day;
        day.date = now + std::chrono::days(i);
        day.condition = WeatherCondition::rain;
        day.high = 19.5;
        day.low = 8.25;
        day.precipitationProbability = 0.5;
        day.precipitationAmount = 4.25;
        day.windSpeedMax = 6.5;
        day.windGustMax = 12.75;
        day.windDirection = 190;
        day.uvIndexMax = 4.5;
        day.summary = std::string(290, 's');
        day.summaryIsGenerated = true;
        report.daily.push_back(day);
    }
    return report;
}

const std::vector<std::string_view> tenNames{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};

/// A store on a cache file in a folder of its own showing ten full reports.
struct CachedTen {
    CachedTen() {
        store = std::make_shared<WeatherStore>(settingsWith(tenNames), clocks.environment(file));
        for (std::string_view name : tenNames)
            WeatherStoreTestAccess::setState(
                *store, placeID(name), WeatherState{fullReport(name, clocks.wall), false, std::nullopt});
    }

    TemporaryFolder folder;
    std::filesystem::path file = folder.path() / "app" / "weather.json";
    VirtualClocks clocks;
    std::shared_ptr<WeatherStore> store;
};

void persistTenReports(benchmark::State& state) {
    CachedTen cached;
    for (auto _ : state) {
        WeatherStoreTestAccess::setHasUnsavedCache(*cached.store, true);
        cached.store->persist();
    }
    if (cached.store->hasUnsavedCache()) state.SkipWithError("the file was not written");
    state.counters["goal_us"] = 5000;
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(cached.file));
}
BENCHMARK(persistTenReports)->Unit(benchmark::kMicrosecond);

void loadTenReports(benchmark::State& state) {
    CachedTen cached;
    cached.store->persist();
    std::size_t loaded = 0;
    for (auto _ : state) {
        WeatherStore store(settingsWith(tenNames), cached.clocks.environment(cached.file));
        loaded = store.states().size();
        benchmark::DoNotOptimize(loaded);
    }
    if (loaded != tenNames.size()) state.SkipWithError("the file was not read");
    state.counters["goal_us"] = 5000;
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(cached.file));
}
BENCHMARK(loadTenReports)->Unit(benchmark::kMicrosecond);

}  // namespace weather_store_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
