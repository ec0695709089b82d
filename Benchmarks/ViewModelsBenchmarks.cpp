#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "Foundation/Observation.h"
#include "Foundation/ObservationRegistry.h"
#include "Support/AllocationCounter.h"
#include "UI/Values/SampleHistory.h"
#include "UI/ViewModels/CPUViewModel.h"

namespace varnel {
namespace view_models_benchmarks {

using varnel::CoreLoad;
using varnel::CPUHistory;
using varnel::CPUViewModel;
using varnel::HistoryRange;
using varnel::Observation;

/// Reports the time and the allocations per write ("time/write", "allocs/write") of the timed loop;
/// an iteration may make several writes.
class PerWrite {
public:
    explicit PerWrite(benchmark::State& state, int writesPerIteration = 1)
        : state_(state), writes_(writesPerIteration), before_(varnel::bench::allocationCount()) {}
    ~PerWrite() {
        const auto made = varnel::bench::allocationCount() - before_;
        state_.counters["allocs/write"] =
            benchmark::Counter(static_cast<double>(made) / writes_, benchmark::Counter::kAvgIterations);
        state_.counters["time/write"] = benchmark::Counter(
            writes_, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

private:
    benchmark::State& state_;
    int writes_;
    std::uint64_t before_;
};

std::vector<CoreLoad> sixteenCores() {
    std::vector<CoreLoad> cores;
    for (std::int64_t id = 0; id < 16; ++id) {
        cores.push_back({id, id < 4 ? 0 : 1, 0.03 * static_cast<double>(id)});
    }
    return cores;
}

// The common case of a sampling batch: the adapter copies figures that did not change. Each of
// the CPU model's sampled fields is written with its stored value while a view observes them all;
// nothing is announced.
void BM_EqualWritesOfABatch(benchmark::State& state) {
    CPUViewModel model;
    const std::vector<CoreLoad> cores = sixteenCores();
    model.setUser(0.25);
    model.setSystem(0.125);
    model.setCores(cores);
    model.setLoadAverage(varnel::LoadAverage{1, 2, 3});
    model.setUptime(86400);
    std::int64_t seen = 0;
    Observation view = Observation::rearming(
        [&] {
            (void)model.total();
            (void)model.cores();
            (void)model.loadAverage();
            (void)model.uptime();
        },
        [&] { ++seen; });
    constexpr int writes = 5;
    PerWrite perWrite(state, writes);
    for (auto _ : state) {
        varnel::MutationBatch batch;
        benchmark::DoNotOptimize(model.setUser(0.25));
        benchmark::DoNotOptimize(model.setSystem(0.125));
        benchmark::DoNotOptimize(model.setCores(cores));
        benchmark::DoNotOptimize(model.setLoadAverage(varnel::LoadAverage{1, 2, 3}));
        benchmark::DoNotOptimize(model.setUptime(86400));
    }
    if (seen != 0) state.SkipWithError("an equal write was announced");
}
BENCHMARK(BM_EqualWritesOfABatch);

// The history of one range replaced in place, as each batch does, while the live chart observes
// it: one announcement, one delivery, the chart's read registered again. The map is not copied.
void BM_HistoryEntryReplacement(benchmark::State& state) {
    const auto series = [](double value) -> varnel::SharedSeries {
        std::vector<double> values(60, value);
        return std::make_shared<const varnel::SampleHistory>(60, values, std::chrono::seconds(2),
                                                             varnel::Date{});
    };
    const CPUHistory histories[2] = {{series(0.1), series(0.2)}, {series(0.3), series(0.4)}};
    CPUViewModel model;
    model.modifyHistory([&](CPUViewModel::History& history) {
        history[HistoryRange::live] = histories[0];
        history[HistoryRange::hour] = histories[1];
    });
    std::int64_t seen = 0;
    Observation chart =
        Observation::rearming([&] { benchmark::DoNotOptimize(model.live().user.get()); }, [&] { ++seen; });
    std::size_t next = 0;
    PerWrite perWrite(state);
    for (auto _ : state) {
        next ^= 1;
        model.modifyHistory(
            [&](CPUViewModel::History& history) { history[HistoryRange::live] = histories[next]; });
    }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_HistoryEntryReplacement);

}  // namespace view_models_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
