// What the update controller costs the sampling loop: its deadline answer and its due work when
// nothing is due (both without allocating), and how often the loop would re-arm its timer for it
// over an hour with an unchanged plan.

#include <benchmark/benchmark.h>

#include <memory>

#include "Foundation/DefaultsDocument.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"
#include "Support/AllocationCounter.h"
#include "Updates/Tests/Support/UpdateFakes.h"
#include "Updates/UpdateController.h"
#include "Updates/UpdateFrameworkDriver.h"
#include "Updates/UpdateValueStore.h"

namespace varnel {
namespace update_controller_benchmarks {

using namespace std::chrono_literals;

// A started controller with consent given, whose last check was an hour ago: a check is planned
// 23 hours ahead.
struct Bench {
    Date now = Date(1'765'000'000s);
    ContinuousInstant continuousNow = ContinuousInstant(5000s);
    ManualExecutor main;
    MemoryDefaults defaults;
    DefaultsUpdateValueStore store{defaults};
    MemoryDefaults hostDefaults;
    testing::RecordingUserDriver windows;
    std::unique_ptr<UpdateController> controller;

    Bench() {
        UpdateStateStore(store, testing::updateKeys)
            .save({UpdateConsent::accepted, UpdateFrequency::daily, true});
        (void)hostDefaults.setObject(updaterLastCheckTimeKey, DefaultsDate::from(now - 3600s));
        const std::string key = base64Encoded(std::vector<std::uint8_t>(32, 1));
        auto driver = std::make_unique<UpdateFrameworkDriver>(
            UpdateBundleInfo::fromJSON(
                R"({"updateFeed": "https://u.example/f", "updatePublicKey": ")" + key + "\"}",
                "/home/a/Applications/VarnelZuvuz"),
            hostDefaults, windows,
            testing::FakeUpdater::factory(std::make_shared<testing::FakeUpdaterRecord>(), hostDefaults),
            Diagnostics::discarding());
        controller = std::make_unique<UpdateController>(UpdateController::Parts{
            .driver = std::move(driver),
            .probes = std::make_shared<testing::FakeProbes>(),
            .defaults = store,
            .keys = testing::updateKeys,
            .main = main,
            .currentVersion = "2.1",
            .currentBuild = "312",
            .location = InstallLocation::applications,
            .isMeasurement = false,
            .clocks = {.now = [this] { return now; }, .continuousNow = [this] { return continuousNow; }},
            .diagnostics = Diagnostics::discarding()});
        controller->start();
    }
};

void BM_ExternalDeadlineWithAnUnchangedPlan(benchmark::State& state) {
    Bench bench;
    benchmark::DoNotOptimize(bench.controller->externalDeadline());
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        bench.now += 1ms;
        bench.continuousNow += 1ms;
        benchmark::DoNotOptimize(bench.controller->externalDeadline());
    }
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(bench::allocationCount() - before),
                                                       benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ExternalDeadlineWithAnUnchangedPlan);

void BM_RunDueWorkWhenNothingIsDue(benchmark::State& state) {
    Bench bench;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state)
        bench.controller->runDueWork();
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(bench::allocationCount() - before),
                                                       benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RunDueWorkWhenNothingIsDue);

// An hour of the sampling loop asking once a second, both clocks moving: every answer that differs
// from the one before would re-arm the loop's timer.
void BM_AnHourOfSamplingPasses(benchmark::State& state) {
    std::int64_t rearms = 0;
    for (auto _ : state) {
        Bench bench;
        std::optional<ExternalDeadline> last = bench.controller->externalDeadline();
        for (int second = 0; second < 3600; ++second) {
            bench.now += 1s;
            bench.continuousNow += 1s;
            const std::optional<ExternalDeadline> answer = bench.controller->externalDeadline();
            if (answer != last) ++rearms;
            last = answer;
            bench.controller->runDueWork();
        }
    }
    state.counters["rearms"] =
        benchmark::Counter(static_cast<double>(rearms), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AnHourOfSamplingPasses)->Unit(benchmark::kMillisecond);

}  // namespace update_controller_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
