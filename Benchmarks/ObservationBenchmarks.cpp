#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "Foundation/Observation.h"
#include "Foundation/Observed.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace observation_benchmarks {

using varnel::MutationBatch;
using varnel::Observation;
using varnel::Observed;

/// Counts the allocations made while the timed loop runs and reports them, with the time, per
/// write ("time/write", "allocs/write"); an iteration may make several writes.
class PerWrite {
public:
    explicit PerWrite(benchmark::State& state, int writesPerIteration = 1)
        : state_(state), writes_(writesPerIteration), before_(varnel::bench::allocationCount()) {}
    ~PerWrite() {
        const auto made = varnel::bench::allocationCount() - before_;
        state_.counters["allocs/write"] =
            benchmark::Counter(static_cast<double>(made) / writes_, benchmark::Counter::kAvgIterations);
        // Writes per second of CPU time, inverted: seconds per write, shown in ns by the suffix.
        state_.counters["time/write"] = benchmark::Counter(
            writes_, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

private:
    benchmark::State& state_;
    int writes_;
    std::uint64_t before_;
};

// A differing write to a property nobody observes: the cost every store field pays when no view
// is open.
void BM_UnobservedWrite(benchmark::State& state) {
    Observed<std::int64_t> property{0};
    std::int64_t value = 0;
    PerWrite perWrite(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(property.set(++value));
    }
}
BENCHMARK(BM_UnobservedWrite);

// An unobserved write of an optional sample-like value.
void BM_UnobservedOptionalWrite(benchmark::State& state) {
    Observed<std::optional<double>> property;
    double value = 0;
    PerWrite perWrite(state);
    for (auto _ : state) {
        value += 1;
        benchmark::DoNotOptimize(property.set(value));
    }
}
BENCHMARK(BM_UnobservedOptionalWrite);

// An equal write to an observed property: compared and stored silently.
void BM_ObservedEqualWrite(benchmark::State& state) {
    Observed<std::int64_t> property{7};
    std::int64_t seen = 0;
    Observation observation = Observation::rearming([&] { property.get(); }, [&] { ++seen; });
    PerWrite perWrite(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(property.set(7));
    }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_ObservedEqualWrite);

// A differing write observed by one re-arming observation: queue, deliver, call back, re-run
// the read and register again.
void BM_ObservedWrite(benchmark::State& state) {
    Observed<std::int64_t> property{0};
    std::int64_t seen = 0;
    Observation observation = Observation::rearming([&] { property.get(); }, [&] { ++seen; });
    std::int64_t value = 0;
    PerWrite perWrite(state);
    for (auto _ : state) {
        property.set(++value);
    }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_ObservedWrite);

// Ten differing writes in one batch, each property observed by its own re-arming observation and
// all of them by one more (a view that shows them all): one delivery per observation. Reported
// per write.
void BM_ObservedWritesInABatch(benchmark::State& state) {
    constexpr int fields = 10;
    Observed<std::int64_t> properties[fields];
    std::int64_t seen = 0;
    Observation perField[fields];
    for (int i = 0; i < fields; ++i)
        perField[i] = Observation::rearming([&, i] { properties[i].get(); }, [&] { ++seen; });
    Observation all = Observation::rearming(
        [&] {
            for (auto& property : properties)
                property.get();
        },
        [&] { ++seen; });
    std::int64_t value = 0;
    PerWrite perWrite(state, fields);
    for (auto _ : state) {
        MutationBatch batch;
        ++value;
        for (auto& property : properties)
            property.set(value);
    }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_ObservedWritesInABatch);

}  // namespace observation_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
