// Main-thread costs of the disk history bridge: applying the charts' wanted set, and publishing a
// thirty-day series read back from the day files into the view model.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "App/DiskHistory/DiskHistoryBridge.h"
#include "Core/Samples/MetricsStore.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace disk_history_bridge_benchmarks {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A fixed instant, 20,000 days after the clock's epoch plus ten hours. It serves as the
// controller's wall clock and as the end of the reader's slots, so every run sees the same dates.
const Date now = Date(std::chrono::days(20'000) + 10h);

/// A reader that answers at once with ninety eight-hour slots of values.
class ImmediateReader final : public LongHistoryProvider {
public:
    Task<std::optional<LongHistory>> longHistory(HistorySeriesID series, DiskHistoryRange range) override {
        co_return thirtyDays(series, range);
    }
    Task<SavedSlots> savedSlots(std::vector<HistorySeriesID>, Date) override { co_return SavedSlots{}; }

    // Slot i starts at now − (90 − i)·8h. So i = 0 starts 720 h (thirty days) before `now` and i =
    // 89 starts 8 h before it. The thirteen slots with i % 7 == 3 (3, 10, …, 87) are gaps. The
    // others hold v = 0.01·i with v + 0.1 and v − 0.1; for example, i = 5 gives 0.05, 0.15, −0.05.
    static LongHistory thirtyDays(HistorySeriesID series, DiskHistoryRange range) {
        // The last field is now minus thirty days, the same as the first slot's start.
        LongHistory history{series, range, {}, now - std::chrono::days(30)};
        for (int i = 0; i < 90; ++i) {
            const double v = (i % 7 == 3) ? 0 : 0.01 * i;
            history.slots.push_back(i % 7 == 3
                                        ? HistorySpan<double>::gap(now - (90 - i) * 8h)
                                        : HistorySpan<double>{now - (90 - i) * 8h, v, v + 0.1, v - 0.1});
        }
        return history;
    }
};

struct Bench {
    Bench() {
        std::string path = (fs::temp_directory_path() / "varnel-bridge-bench-XXXXXX").string();
        // mkdtemp fills in the X's in place; if it fails, `root` stays empty.
        if (::mkdtemp(path.data())) root = path;
        (void)(defaults.setBool(DiskHistoryController::enabledKey, true));
        DiskHistoryController::Environment env;
        // The controller's monotonic time follows the manual main executor, so it moves only when
        // a benchmark drives that executor.
        env.now = [this] { return main.now(); };
        env.wallClock = [] { return now; };
        env.worker = DiskHistoryReadWorker(worker);
        env.standardDirectory = DiskHistoryDirectory(root / "History");
        controller = std::make_unique<DiskHistoryController>(store, LaunchOptions::parse({}), &defaults, main,
                                                             std::move(env));
        DiskHistoryBridge::Environment bridgeEnv;
        // The bridge reads through the ImmediateReader, whose tasks finish as soon as they are
        // run.
        bridgeEnv.reader = [this] { return &reader; };
        bridge = DiskHistoryBridge::make(model, *controller, main, std::move(bridgeEnv));
    }
    // The bridge was built on `*controller`, so it is released first. Both are released before the
    // folder is removed, so neither outlives the files they may use.
    ~Bench() {
        bridge.reset();
        controller.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root;
    MemoryDefaults defaults;
    MetricsStore store;
    ManualExecutor main;
    ManualExecutor worker;
    ImmediateReader reader;
    DiskHistoryViewModel model;
    std::unique_ptr<DiskHistoryController> controller;
    std::shared_ptr<DiskHistoryBridge> bridge;
};

// The CPU card opened at thirty days (three series), then closed: starting three reads, then
// cancelling them. The reads themselves run outside the timing.
void BM_ApplyWantedSet(benchmark::State& state) {
    Bench bench;
    const DiskHistoryViewModel::SeriesKeySet wanted{{"cpu.user", LongHistoryRange::thirtyDays},
                                                    {"cpu.system", LongHistoryRange::thirtyDays},
                                                    {"gpu.device", LongHistoryRange::thirtyDays}};
    const DiskHistoryViewModel::SeriesKeySet none;
    for (auto _ : state) {
        // Each iteration opens the three thirty-day series and then closes them all. Only these
        // two calls are timed.
        bench.bridge->apply(wanted);
        bench.bridge->apply(none);
        state.PauseTiming();
        // Draining the main executor outside the timing runs the queued reads and cancellations.
        // This keeps work from piling up across iterations.
        bench.main.runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyWantedSet)->Unit(benchmark::kMicrosecond);

// A wanted set whose keys are all loaded already: what every change of another chart costs.
void BM_ApplyLoadedWantedSet(benchmark::State& state) {
    Bench bench;
    const DiskHistoryViewModel::SeriesKeySet wanted{{"cpu.user", LongHistoryRange::thirtyDays},
                                                    {"cpu.system", LongHistoryRange::thirtyDays},
                                                    {"gpu.device", LongHistoryRange::thirtyDays}};
    // The series are loaded once before timing, so the loop measures applying a set whose keys are
    // all already in `loaded`.
    bench.bridge->apply(wanted);
    bench.main.runUntilIdle();
    // If the three series didn't load, the loop would time a different path, so the run is marked
    // as failed.
    if (bench.model.loaded().size() != 3) state.SkipWithError("reads did not load");
    for (auto _ : state)
        bench.bridge->apply(wanted);
}
BENCHMARK(BM_ApplyLoadedWantedSet)->Unit(benchmark::kMicrosecond);

// Publishing one thirty-day series (ninety slots, some empty) into the model's `loaded`.
void BM_PublishThirtyDaySeries(benchmark::State& state) {
    Bench bench;
    const LongHistory history =
        ImmediateReader::thirtyDays(HistorySeriesID("cpu.user"), DiskHistoryRange::thirtyDays);
    const DiskHistoryViewModel::SeriesKey key{"cpu.user", LongHistoryRange::thirtyDays};
    // The count starts before the loop, so every allocation made by converting and inserting the
    // series is counted.
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        // A fresh conversion each iteration, moved into the model, replaces the previous entry for
        // the same key.
        DiskHistoryViewModel::LongSeries series = DiskHistoryBridge::longSeries(history);
        bench.model.modifyLoaded(
            [&](DiskHistoryViewModel::Loaded& loaded) { loaded.insert_or_assign(key, std::move(series)); });
    }
    // With kAvgIterations, the total count is divided by the number of iterations, giving
    // allocations per publish.
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(bench::allocationCount() - before),
                                                       benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PublishThirtyDaySeries)->Unit(benchmark::kMicrosecond);

}  // namespace disk_history_bridge_benchmarks
}  // namespace varnel

// Supplies `main`, which runs the benchmarks registered in this file.
BENCHMARK_MAIN();
