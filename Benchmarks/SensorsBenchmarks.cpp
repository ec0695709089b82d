// Cost of the per-pass sensor computations on the sampling thread.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Sensors/Access/FrequencySummary.h"
#include "Sensors/Access/FrequencyTable.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace sensors_benchmarks {

// One summary of a 16-state graphics channel (OFF and 15 performance states) against a 15-level
// table, with extra states allowed, as every pass that reads graphics figures computes it. The
// residencies change each iteration so nothing is folded away. Reports operator new calls per
// summary (expected 0).
void BM_FrequencySummaryCompute16States(benchmark::State& state) {
    const std::vector<std::string> names{"OFF", "P1", "P2",  "P3",  "P4",  "P5",  "P6",  "P7",
                                         "P8",  "P9", "P10", "P11", "P12", "P13", "P14", "P15"};
    std::vector<double> hertz;
    for (int i = 1; i < 16; ++i)
        hertz.push_back(300e6 + 100e6 * i);
    const varnel::FrequencyTable table = *varnel::FrequencyTable::fromHertz(hertz);
    std::vector<std::int64_t> residencies(16);
    for (std::size_t i = 0; i < residencies.size(); ++i)
        residencies[i] = static_cast<std::int64_t>(1000 + i * 37);

    std::int64_t step = 0;
    const std::uint64_t allocations = varnel::bench::allocationCount();
    for (auto _ : state) {
        residencies[static_cast<std::size_t>(step & 15)] += 1;
        ++step;
        const varnel::FrequencySummary summary =
            varnel::FrequencySummary::compute(names, residencies, &table, true);
        benchmark::DoNotOptimize(summary);
    }
    state.counters["allocs/summary"] =
        benchmark::Counter(static_cast<double>(varnel::bench::allocationCount() - allocations),
                           benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FrequencySummaryCompute16States);

}  // namespace sensors_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
