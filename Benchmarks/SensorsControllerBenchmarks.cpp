// The sensors controller's pass per batch (the Time column, per handle) with allocations per
// handle: a full visible batch whose figures change every time, and one whose figures stay the
// same (only the date moves, so every series is still recorded).
#include <benchmark/benchmark.h>
#include "App/Sensors/SensorsController.h"

#include <any>

#include "Foundation/ManualExecutor.h"
#include "Support/AllocationCounter.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace sensors_controller_benchmarks {

// Only the metrics store does anything here; the extension calls do nothing, so each handle writes
// into `metrics`, which the benchmark also passes back to the controller as the store argument.
struct StoreOnlyEngine final : SensorsEngine {
    MetricsStore metrics;
    void registerExtension(SamplingExtensionFactory) override {}
    void configureExtension(ExtensionConfiguration) override {}
    void suspendExtension() override {}
    MetricsStore& store() override { return metrics; }
};

// Every group, two fans, every power figure, two CPU levels and the GPU: 31 series.
SensorsSample fullSample(double load) {
    SensorsSample sample;
    // Temperatures scale with load, so batches made with different loads differ in every
    // temperature figure.
    for (SensorGroup group : allSensorGroups)
        sample.temperatures.push_back(TemperatureGroupReading{group, 40 + 30 * load, 38 + 20 * load, 35, 4});
    for (int i = 0; i < 2; ++i)
        sample.fans.push_back(FanReading{i, i == 0 ? FanPosition::left : FanPosition::right,
                                         1200 + 3000 * load, 1200, 6000, 1500, FanMode::automatic});
    PowerReadings& p = sample.power;
    p.system = 20 + 30 * load;
    p.adapter = 60;
    p.adapterVoltage = 20;
    p.adapterCurrent = 3;
    p.battery = -5;
    p.display = 2;
    p.busVoltage = 12.5;
    p.cpu = 5 + 20 * load;
    p.gpu = 1 + 10 * load;
    p.neuralEngine = 0.1;
    p.memory = 0.8;
    sample.frequencies.cpu = {
        LevelFrequency{"P", 0, "Performance", FrequencySummary{2.0e9 + 2.0e9 * load, load}},
        LevelFrequency{"E", 1, "Efficiency", FrequencySummary{1.0e9 + 1.0e9 * load, load}},
    };
    sample.frequencies.gpu = FrequencySummary{0.4e9 + 1.0e9 * load, load};
    sample.availability = {{SensorSource::smc, SourceStatus::available()},
                           {SensorSource::ioReportCPU, SourceStatus::available()},
                           {SensorSource::ioReportGPU, SourceStatus::available()},
                           {SensorSource::hid, SourceStatus::unused()}};
    return sample;
}

// Stamps the batch and its sample with the same date, 1'700'000'000 s plus `second`, and stores
// the moved sample as a shared const any under the sensors module.
sampling::SampleBatch batchOf(SensorsSample sample, int second) {
    sampling::SampleBatch batch;
    batch.timestamp = Date(std::chrono::seconds(1'700'000'000 + second));
    sample.timestamp = batch.timestamp;
    batch.expectedInterval = 1;
    batch.extensions.set(ModuleID::sensors, std::make_shared<const std::any>(std::move(sample)));
    return batch;
}

// With `changing`, the load cycles through (i % 7) / 7.0, so batch 8 gets 1/7. Otherwise every
// batch uses 0.5 and only the date differs.
void handle(benchmark::State& state, bool changing) {
    ManualExecutor main;
    DashboardModel dashboard;
    StoreOnlyEngine engine;
    SensorsSettings settings;
    settings.isEnabled = true;
    settings.showsCPUPerformance = true;
    // Settings are applied and visibility is set before any batch is handled, so the passes run
    // with menu bar and popover visible.
    SensorsController controller(settings, dashboard, engine, main, [] { return nullptr; });
    controller.apply(settings);
    controller.setVisibility({.menuBar = true, .popover = true});

    // Batches prepared ahead, so the loop measures the pass alone.
    constexpr int prepared = 4096;
    std::vector<sampling::SampleBatch> batches;
    batches.reserve(prepared);
    for (int i = 0; i < prepared; ++i)
        batches.push_back(batchOf(fullSample(changing ? (i % 7) / 7.0 : 0.5), i));
    int next = 0;
    // The first 100 batches are handled before the allocation baseline is taken, so allocations
    // from the early passes are left out of the count.
    for (int i = 0; i < 100; ++i)
        controller.handle(batches[next++], engine.metrics);

    const std::uint64_t before = bench::allocationCount();
    std::int64_t handled = 0;
    std::uint64_t preparing = 0;
    for (auto _ : state) {
        // Refills once all 4096 batches are used. Warm-up started `next` at 100, so the first
        // refill comes at handled = 3996, and 3996 / 4096 = 0 gives seconds 4096 + i. The next
        // refill comes at 8092, giving 8192 + i, so dates keep rising.
        if (next == prepared) {
            state.PauseTiming();
            const std::uint64_t start = bench::allocationCount();
            for (int i = 0; i < prepared; ++i) {
                // The payload is shared and const, so the sample is copied out and re-wrapped with
                // a new date.
                SensorsSample sample =
                    *std::any_cast<SensorsSample>(batches[i].extensions[ModuleID::sensors].get());
                batches[i] =
                    batchOf(std::move(sample), prepared * (1 + static_cast<int>(handled / prepared)) + i);
            }
            next = 0;
            // Allocations made while refilling are recorded here and subtracted from the reported
            // figure.
            preparing += bench::allocationCount() - start;
            state.ResumeTiming();
        }
        controller.handle(batches[next++], engine.metrics);
        ++handled;
    }
    // Allocations per handled batch, counting only the timed handles.
    state.counters["allocations"] =
        static_cast<double>(bench::allocationCount() - before - preparing) / static_cast<double>(handled);
}

void BM_SensorsHandleChanging(benchmark::State& state) { handle(state, true); }
void BM_SensorsHandleSteady(benchmark::State& state) { handle(state, false); }

BENCHMARK(BM_SensorsHandleChanging)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SensorsHandleSteady)->Unit(benchmark::kMicrosecond);

}  // namespace sensors_controller_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
