#include <benchmark/benchmark.h>

#include "Core/Samples/Demand.h"
#include "Core/Samples/ModuleID.h"

namespace varnel {
namespace demand_benchmarks {

using varnel::Demand;

// The plan asks isBackgroundOnly of every module on every pass; it must stay a mask and compare.
void BM_DemandIsBackgroundOnly(benchmark::State& state) {
    Demand::RawValue raw = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Demand(raw++).isBackgroundOnly());
    }
}
BENCHMARK(BM_DemandIsBackgroundOnly);

}  // namespace demand_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
