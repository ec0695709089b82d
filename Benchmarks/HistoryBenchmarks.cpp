#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "Core/Samples/TieredHistory.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace history_benchmarks {

using namespace std::chrono_literals;
using varnel::Date;
using varnel::TieredHistory;

template <typename Value>
Value valueAt(std::int64_t i);
template <>
double valueAt<double>(std::int64_t i) {
    return static_cast<double>(i % 97) / 97.0;
}
template <>
varnel::sampling::CPUUsage valueAt<varnel::sampling::CPUUsage>(std::int64_t i) {
    return {static_cast<double>(i % 97) / 200.0, static_cast<double>(i % 31) / 200.0};
}
template <>
varnel::sampling::BatteryHistoryValue valueAt<varnel::sampling::BatteryHistoryValue>(std::int64_t i) {
    return {static_cast<double>(i % 101) / 100.0, i % 3 == 0 ? std::nullopt : std::optional<double>(-8.5)};
}

// One sample every 2 s, the default bar cadence: a minute closes every 30 appends and a quarter
// hour every 450, so the cost includes the span writes. The rings exist before the timed loop,
// so allocations per append must be 0.
template <typename Value>
void BM_TieredHistoryAppend(benchmark::State& state) {
    TieredHistory<Value> history;
    Date date = Date(std::chrono::seconds(1'700'000'000));
    std::int64_t i = 0;
    const std::uint64_t before = varnel::bench::allocationCount();
    for (auto _ : state) {
        history.append(valueAt<Value>(i++), date, 2);
        date += 2s;
        benchmark::ClobberMemory();
    }
    const std::uint64_t allocations = varnel::bench::allocationCount() - before;
    state.counters["allocs/append"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    benchmark::DoNotOptimize(history.live().count());
}
BENCHMARK(BM_TieredHistoryAppend<double>);
BENCHMARK(BM_TieredHistoryAppend<varnel::sampling::CPUUsage>);
BENCHMARK(BM_TieredHistoryAppend<varnel::sampling::BatteryHistoryValue>);

// A reader that walks all three tiers through the const views, as a chart does on each batch:
// no copy, no allocation.
void BM_ReadAllTiers(benchmark::State& state) {
    TieredHistory<double> history;
    Date date = Date(std::chrono::seconds(1'700'000'000));
    for (int i = 0; i < 30 * 60 * 25; ++i) {
        history.append(valueAt<double>(i), date, 2);
        date += 2s;
    }
    const std::uint64_t before = varnel::bench::allocationCount();
    for (auto _ : state) {
        double sum = 0;
        for (const auto& point : history.live())
            sum += point.value.value_or(0);
        for (const auto& span : history.hour())
            sum += span.value.value_or(0);
        for (const auto& span : history.day())
            sum += span.value.value_or(0);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["allocs/read"] = benchmark::Counter(
        static_cast<double>(varnel::bench::allocationCount() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReadAllTiers);

// The costly pattern, for comparison: a reader keeps a copy of the live tier across every append,
// so each append must first give the writer slots of its own (one allocation and a copy).
void BM_AppendWhileAReaderKeepsACopy(benchmark::State& state) {
    TieredHistory<double> history;
    Date date = Date(std::chrono::seconds(1'700'000'000));
    std::int64_t i = 0;
    const std::uint64_t before = varnel::bench::allocationCount();
    for (auto _ : state) {
        const auto kept = history.live();  // shares the slots: a reference count
        history.append(valueAt<double>(i++), date, 2);
        date += 2s;
        benchmark::DoNotOptimize(kept.count());
    }
    state.counters["allocs/append"] = benchmark::Counter(
        static_cast<double>(varnel::bench::allocationCount() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AppendWhileAReaderKeepsACopy);

}  // namespace history_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
