#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Support/AllocationCounter.h"
#include "UI/Values/ReferenceDates.h"
#include "UI/Values/SampleHistory.h"

namespace varnel {
namespace chart_series_benchmarks {

using varnel::GroupReduction;
using varnel::SampleHistory;

// A full 96-slot ring (the day range) that has wrapped several times, with a gap now and then.
SampleHistory dayRing() {
    SampleHistory history(96);
    for (int i = 0; i < 1000; ++i) {
        const double value = i % 17 == 0 ? std::nan("") : static_cast<double>(i % 50) / 50;
        history.append(value, varnel::referenceDate + std::chrono::seconds(900 * i));
    }
    return history;
}

void reportAllocations(benchmark::State& state, std::uint64_t before) {
    state.counters["allocs/call"] = benchmark::Counter(
        static_cast<double>(varnel::bench::allocationCount() - before), benchmark::Counter::kAvgIterations);
}

// The column graph of a menu bar picture per round: groups of 4 samples, 24 columns, written into
// the caller's buffer, which keeps its storage between rounds.
void BM_CompletedGroupsIntoBuffer(benchmark::State& state) {
    const SampleHistory history = dayRing();
    const auto reduce = state.range(0) == 0 ? GroupReduction::mean : GroupReduction::peak;
    std::vector<double> groups;
    groups.reserve(96);
    const std::uint64_t before = varnel::bench::allocationCount();
    for (auto _ : state) {
        history.completedGroups(4, 24, reduce, groups);
        benchmark::DoNotOptimize(groups.data());
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_CompletedGroupsIntoBuffer)->Arg(0)->Arg(1)->ArgName("peak");

// One sample appended to a full ring, with and without a peak (the peaks already exist).
void BM_Append(benchmark::State& state) {
    SampleHistory history = dayRing();
    history.append(0.5, varnel::referenceDate, 0.75);  // the one allocation of the peaks, before timing
    const bool withPeak = state.range(0) != 0;
    double value = 0;
    const std::uint64_t before = varnel::bench::allocationCount();
    for (auto _ : state) {
        value += 0.001;
        if (withPeak) {
            history.append(value, std::nullopt, value + 0.1);
        } else {
            history.append(value);
        }
        benchmark::DoNotOptimize(history);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_Append)->Arg(0)->Arg(1)->ArgName("peak");

}  // namespace chart_series_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
