#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Foundation/LocaleSource.h"
#include "Support/AllocationCounter.h"
#include "UI/Sensors/SensorsMenuBar.h"

namespace varnel {
namespace sensors_menu_bar_benchmarks {

using varnel::SensorsBarItem;
using varnel::SensorsBarStyle;

// The sensors status item's parts for one style with four items (the default set, coloured),
// rebuilt as on every bar refresh, under Steady with figures that wander around their shown steps.
// Reports µs per build (the time column) and the calls to operator new per build.
void parts(benchmark::State& state, SensorsBarStyle style) {
    varnel::LocaleSource::current().setLocale("en_US.UTF-8");
    const varnel::SensorsBarConfiguration configuration{
        style,
        {SensorsBarItem::cpu, SensorsBarItem::gpu, SensorsBarItem::fanPercent, SensorsBarItem::systemPower},
        true,
        varnel::TemperatureUnit::celsius};
    varnel::MenuBarStabilizer stabilizer(varnel::BarPrecision::stable);
    constexpr std::array<double, 4> wander{0, 0.4, 1.3, 0.7};
    std::vector<varnel::SensorsBarValues> samples;
    for (double w : wander) {
        varnel::SensorsBarValues values;
        values.temperatures[varnel::SensorTemperatureKind::cpu] = 52.4 + w;
        values.temperatures[varnel::SensorTemperatureKind::gpu] = 61.6 - w;
        values.fanFraction = 0.456 + w / 100;
        values.systemPower = 12.3 + w;
        samples.push_back(values);
    }
    for (const auto& values : samples)
        benchmark::DoNotOptimize(varnel::SensorsMenuBar::parts(configuration, values, stabilizer));
    std::size_t i = 0;
    const std::uint64_t allocations = varnel::bench::allocationCount();
    for (auto _ : state) {
        std::vector<varnel::BarPart> built =
            varnel::SensorsMenuBar::parts(configuration, samples[i++ % samples.size()], stabilizer);
        benchmark::DoNotOptimize(built);
    }
    state.counters["allocs/build"] =
        benchmark::Counter(static_cast<double>(varnel::bench::allocationCount() - allocations),
                           benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(parts, labeled, SensorsBarStyle::labeled)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(parts, value, SensorsBarStyle::value)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(parts, thermometer, SensorsBarStyle::thermometer)->Unit(benchmark::kMicrosecond);

}  // namespace sensors_menu_bar_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
