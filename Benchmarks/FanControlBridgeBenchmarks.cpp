// The copy of fan control into its view model after a change of the controller: eight fans that
// did not change cost their rows and titles, and announce nothing.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "App/Fans/FanControlBridge.h"
#include "App/Fans/FanControlSettings.h"
#include "App/Fans/MeasurementFanControl.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"
#include "Foundation/Observation.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace fan_control_bridge_benchmarks {

// Builds eight readings with rpm 1500 to 1507 and a range of 1200 to 5000; only index, rpm and
// range are set, so the other fields keep whatever FanReading starts with.
std::vector<FanReading> eightFans() {
    std::vector<FanReading> fans;
    for (int index = 0; index < 8; ++index) {
        FanReading fan;
        fan.index = index;
        fan.rpm = 1500 + index;
        fan.minimumRPM = 1200;
        fan.maximumRPM = 5000;
        fans.push_back(fan);
    }
    return fans;
}

// Times copyFanControl against a controller whose state never changes between calls, counting the
// model's notifications and the operator new calls per copy.
void BM_CopyOfEightUnchangedFans(benchmark::State& state) {
    ManualExecutor main;
    MemoryDefaults defaults;
    auto controller = std::make_shared<FanControlController>(FanControlDependencies{
        .registration = std::make_shared<MeasurementFanControl::NoRegistration>(),
        .connector = std::make_shared<MeasurementFanControl::NoConnector>(),
        .defaults = &defaults,
        .keys = fanControlKeys(),
        .appVersion = "1.0",
        .signedWithDeveloperID = [] { return false; },
        .now = [&main] { return main.now(); },
        .pause = [](Duration) -> Task<void> { co_return; },
        .main = &main,
    });
    // The fans are handed over before binding, so every timed copy sees the same eight fans as the
    // one before it.
    controller->update(eightFans());
    FanControlViewModel model;
    // The title is built from the fan's index and the fan count alone, with no name given.
    const FanRowTitle title = [](const FanControlFan& fan, int count) {
        return FanControlRow::titleFor(fan.index, std::nullopt, count);
    };
    bindFanControl(
        controller, model, title, [] {}, [] {});
    int notifications = 0;
    // The first lambda reads all nine model properties, so a change to any of them would run the
    // second lambda and raise the count; a copy of unchanged fans is expected to leave it at 0.
    Observation observation = Observation::rearming(
        [&] {
            (void)model.state();
            (void)model.fans();
            (void)model.customCurve();
            (void)model.separateCurves();
            (void)model.gpuTriggerOn();
            (void)model.gpuThreshold();
            (void)model.gpuUsage();
            (void)model.gpuActive();
            (void)model.gpuUnreadable();
        },
        [&] { ++notifications; });
    // Counting starts only here, so building the controller and the binding are excluded;
    // kAvgIterations divides the total by the number of iterations.
    const auto allocationsBefore = bench::allocationCount();
    for (auto _ : state)
        copyFanControl(*controller, model, title);
    state.counters["notifications"] = notifications;
    state.counters["allocations/op"] =
        benchmark::Counter(static_cast<double>(bench::allocationCount() - allocationsBefore),
                           benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CopyOfEightUnchangedFans)->Unit(benchmark::kMicrosecond);

}  // namespace fan_control_bridge_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
