#include <benchmark/benchmark.h>

#include <cstdint>

#include "Core/Sampling/SamplingPlan.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace sampling_plan_benchmarks {

using namespace std::chrono_literals;
using varnel::Demand;
using varnel::DemandMap;
using varnel::ModuleID;
using varnel::SamplingConditions;
using varnel::SamplingConfiguration;
using varnel::SamplingPlan;
using varnel::SamplingPlanMemo;

/// A busy but ordinary demand: every built-in module in the menu bar, the cpu dropdown open with
/// processes, live sensors and background weather.
DemandMap busyDemand() {
    return {
        {ModuleID::cpu, {Demand::menuBar, Demand::detail, Demand::processes, Demand::gpuUsage}},
        {ModuleID::memory, {Demand::menuBar, Demand::background}},
        {ModuleID::network, Demand::menuBar},
        {ModuleID::disks, {Demand::menuBar, Demand::diskSpace}},
        {ModuleID::battery, Demand::menuBar},
        {ModuleID::weather, Demand::background},
        {ModuleID::sensors, {Demand::menuBar, Demand::live}},
    };
}

SamplingConfiguration configuration() {
    SamplingConfiguration c(2s, 1s, 2.5, 5, 8, 3s, 10s);
    // Longer than any small-string buffer, so a copy of the plan would allocate.
    c.setDiskSpaceVolume("/media/archive/long-volume-name");
    return c;
}

void reportAllocations(benchmark::State& state, std::uint64_t before) {
    const auto allocations = static_cast<double>(varnel::bench::allocationCount() - before);
    state.counters["allocs/call"] = allocations / static_cast<double>(state.iterations());
}

// The engine asks the memo for a plan on every loop input it makes; with unchanged inputs the
// request must only compare and hand back the stored plan.
void BM_SamplingPlanMemoHit(benchmark::State& state) {
    SamplingPlanMemo memo;
    const DemandMap demand = busyDemand();
    const SamplingConfiguration config = configuration();
    const SamplingConditions conditions{.isSessionActive = true};
    memo.plan(demand, config, conditions);
    const std::uint64_t before = varnel::bench::allocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(&memo.plan(demand, config, conditions));
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_SamplingPlanMemoHit);

// A rebuild, for comparison: alternating one condition flag makes every request build.
void BM_SamplingPlanMemoRebuild(benchmark::State& state) {
    SamplingPlanMemo memo;
    const DemandMap demand = busyDemand();
    const SamplingConfiguration config = configuration();
    SamplingConditions conditions{.isSessionActive = true};
    const std::uint64_t before = varnel::bench::allocationCount();
    for (auto _ : state) {
        conditions.isBatteryLow = !conditions.isBatteryLow;
        benchmark::DoNotOptimize(&memo.plan(demand, config, conditions));
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_SamplingPlanMemoRebuild);

// The pass asks these of every module on every pass.
void BM_SamplingPlanPassQueries(benchmark::State& state) {
    const SamplingPlan plan(busyDemand(), configuration(), SamplingConditions{.isSessionActive = true});
    const varnel::ContinuousInstant now(1000s);
    const std::uint64_t before = varnel::bench::allocationCount();
    for (auto _ : state) {
        for (ModuleID module : varnel::allModuleIDs) {
            benchmark::DoNotOptimize(plan.isDue(module, now - 1s, now));
            benchmark::DoNotOptimize(plan.maxBaselineAge(module));
        }
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_SamplingPlanPassQueries);

}  // namespace sampling_plan_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
