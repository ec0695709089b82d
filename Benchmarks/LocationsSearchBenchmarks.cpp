// The weather settings' city field over the shipped city table: ten characters typed one after the
// other into the locations section, the index already loaded (the section on screen). Measured per
// keystroke: the main thread's time (the change of the text and the jobs that apply matches); and
// the wait from the last keystroke until its matches are shown. Goals: <= 4 ms of main thread a
// keystroke, matches <= 100 ms after the last one. The closing lines print them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include "Foundation/ManualExecutor.h"
#include "Foundation/SerialQueue.h"
#include "UI/Weather/LocationsSectionModel.h"

namespace varnel {
namespace locations_search_benchmarks {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct Figures {
    double busyPerKey = 0;      // mean main-thread time a keystroke, ms
    double worstKey = 0;        // the longest keystroke's main-thread time, ms
    double shownAfterLast = 0;  // mean wait from the last keystroke to its matches, ms
    int rounds = 0;
};
Figures figures;

void BM_TypingTenCharacters(benchmark::State& state) {
    WeatherSettings settings;
    ManualExecutor main;
    SerialQueue background("Varnel locations benchmark");
    LocationsSectionInputs inputs;
    inputs.settings = {[&] { return settings; },
                       [&](WeatherSettings changed) { settings = std::move(changed); }};
    inputs.loadIndex = [] { return CityIndex::load(VARNEL_CITY_TABLE, "en"); };
    inputs.main = &main;
    inputs.background = &background;
    const auto section = LocationsSectionModel::make(std::move(inputs));
    // The section comes on screen and a first search loads the index.
    section->setQuery("sa");
    while (section->isSearching()) {
        main.runUntilIdle();
        std::this_thread::yield();
    }
    if (section->indexUnavailable()) {
        state.SkipWithError("the city table does not load");
        return;
    }

    const std::string typed = "san franci";
    double busy = 0;
    double shown = 0;
    double worst = 0;
    int keys = 0;
    int rounds = 0;
    for (auto _ : state) {
        section->setQuery("");
        main.runUntilIdle();
        Clock::time_point last;
        for (std::size_t length = 1; length <= typed.size(); ++length) {
            last = Clock::now();
            section->setQuery(typed.substr(0, length));
            // What the main thread did for this keystroke: the change and any matches that arrived.
            main.runUntilIdle();
            const double took = milliseconds(Clock::now() - last);
            busy += took;
            worst = std::max(worst, took);
            ++keys;
        }
        while (section->isSearching()) {
            const Clock::time_point start = Clock::now();
            if (main.runUntilIdle() > 0) busy += milliseconds(Clock::now() - start);
            std::this_thread::yield();
        }
        shown += milliseconds(Clock::now() - last);
        ++rounds;
        if (section->results().empty()) state.SkipWithError("no matches for the typed text");
    }
    figures = {busy / keys, worst, shown / rounds, rounds};
    state.counters["main_ms_per_key"] = figures.busyPerKey;
    state.counters["shown_ms_after_last"] = figures.shownAfterLast;
}
BENCHMARK(BM_TypingTenCharacters)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace locations_search_benchmarks
}  // namespace varnel

int main(int argc, char** argv) {
    using namespace varnel::locations_search_benchmarks;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("main thread a keystroke: %.3f ms on average, %.3f ms at most (goal <= 4 ms): %s\n",
                figures.busyPerKey, figures.worstKey, figures.busyPerKey <= 4 ? "met" : "missed");
    std::printf("matches shown after the last keystroke: %.2f ms (goal <= 100 ms): %s\n",
                figures.shownAfterLast, figures.shownAfterLast <= 100 ? "met" : "missed");
    benchmark::Shutdown();
    return 0;
}
