// Cost of one full sensors provider pass on the sampling thread at the popover demand with CPU
// detail, over the simulated generation-5 Max (SMC, IOReport library and HID through the real
// connection and reader code): µs per steady pass, one a second, and allocations per pass.

#include <benchmark/benchmark.h>

#include "Platform/Simulated/SimulatedSensorMachine.h"
#include "Sensors/SensorsProvider.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace sensors_provider_benchmarks {

using namespace std::chrono_literals;

void BM_SensorsProviderFullPassSteady(benchmark::State& state) {
    varnel::SimulatedSensorMachine machine = *varnel::SimulatedSensorMachine::m5Max();
    varnel::SensorsProvider provider(machine.backends(varnel::PSVRCalibrationStore::none()));
    varnel::SensorsDemand demand = varnel::SensorsDemand::popover();
    demand.cpuPerformance = varnel::SensorsDemand::CPUPerformance::detail;
    provider.update(demand);
    varnel::SampleContext context;
    context.instant = varnel::ContinuousInstant{1000s};
    context.maxBaselineAge = 5s;
    const auto pass = [&] {
        if (provider.needsBaseline(context)) {
            provider.takeBaseline(context);
            context.instant += 250ms;
            machine.ioReport->advance(0.25);
        }
        return provider.sample(context);
    };
    // Warm: references, key caches, fan limits and the unidentified-key walk done.
    for (int i = 0; i < 60; ++i) {
        benchmark::DoNotOptimize(pass());
        context.instant += 1s;
        machine.ioReport->advance(1);
    }
    const std::uint64_t allocationsBefore = varnel::bench::allocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(pass());
        context.instant += 1s;
        machine.ioReport->advance(1);
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(varnel::bench::allocationCount() - allocationsBefore),
                           benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SensorsProviderFullPassSteady)->Unit(benchmark::kMicrosecond);

}  // namespace sensors_provider_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
