// Cost of the SMC side of a sensors pass on the sampling thread, over the simulated back end with
// the generation-5 Max profile: a full pass cold (a fresh state: key infos asked, fan count and
// limits read) and steady (caches warm, temperatures re-read as their 1.9 s run out), and one
// 400-index step of the unidentified-sensor key walk. Reports SMC calls per operation.

#include <benchmark/benchmark.h>

#include <memory>

#include "Platform/Simulated/SimulatedSMCBackend.h"
#include "Platform/Simulated/SimulatedSMCKeyTable.h"
#include "Sensors/Access/SMCState.h"
#include "Sensors/Access/SensorCatalog.h"

namespace varnel {
namespace smc_pass_benchmarks {

using namespace std::chrono_literals;
using varnel::SensorGroup;

struct Machine {
    std::shared_ptr<varnel::SimulatedSMCBackend> smc;
    varnel::SensorCatalog catalog{varnel::ChipIdentity::fromName("Apple M5 Max"), "Mac17,6"};
    varnel::SensorsBackends backends;
    varnel::SensorsDemand demand;

    Machine() {
        smc = std::make_shared<varnel::SimulatedSMCBackend>(*varnel::SimulatedSMCKeyTable::profile("m5-max"));
        backends.smc =
            [smc = smc]() -> std::expected<std::shared_ptr<varnel::SMCBackend>, varnel::UnavailableReason> {
            return smc;
        };
        backends.calibration = varnel::PSVRCalibrationStore::none();
        demand = varnel::SensorsDemand::popover();
        demand.others = false;
    }
};

void BM_SMCFullPassCold(benchmark::State& state) {
    Machine machine;
    varnel::ContinuousInstant now{1000s};
    for (auto _ : state) {
        varnel::SMCState smc;
        varnel::HIDState hid;
        varnel::CalibrationState calibration;
        varnel::SensorsSample sample;
        benchmark::DoNotOptimize(smc.runPass(sample, machine.catalog, now, machine.demand, std::nullopt, hid,
                                             machine.backends, calibration));
    }
    state.counters["smcCalls"] = benchmark::Counter(static_cast<double>(machine.smc->totalCalls()),
                                                    benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SMCFullPassCold)->Unit(benchmark::kMicrosecond);

// One pass a second, as the engine runs them: temperatures are re-read every second pass.
void BM_SMCFullPassSteady(benchmark::State& state) {
    Machine machine;
    varnel::SMCState smc;
    varnel::HIDState hid;
    varnel::CalibrationState calibration;
    varnel::ContinuousInstant now{1000s};
    varnel::SensorsSample warm;
    smc.runPass(warm, machine.catalog, now, machine.demand, std::nullopt, hid, machine.backends, calibration);
    machine.smc->resetCounters();
    for (auto _ : state) {
        now += 1s;
        varnel::SensorsSample sample;
        benchmark::DoNotOptimize(smc.runPass(sample, machine.catalog, now, machine.demand, std::nullopt, hid,
                                             machine.backends, calibration));
    }
    state.counters["smcCalls"] = benchmark::Counter(static_cast<double>(machine.smc->totalCalls()),
                                                    benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SMCFullPassSteady)->Unit(benchmark::kMicrosecond);

// One step of the key walk over a 20000-key SMC (the profile's keys, then indexes with no key).
void BM_SMCKeyWalkStep(benchmark::State& state) {
    Machine machine;
    machine.smc->table().setValue(varnel::smcKey("#KEY"), varnel::SMCDataType::uint32, 20000);
    varnel::SMCState smc;
    smc.backend = machine.smc;
    varnel::ContinuousInstant now{1000s};
    for (auto _ : state) {
        if (smc.otherKeys) {
            state.PauseTiming();
            smc = varnel::SMCState{};
            smc.backend = machine.smc;
            state.ResumeTiming();
        }
        varnel::SMCPassContext pass = smc.beginPass();
        benchmark::DoNotOptimize(smc.readOthers(machine.catalog.groups, pass, now));
        smc.finishPass(std::move(pass), now);
        now += 1s;
    }
    state.counters["smcCalls"] = benchmark::Counter(static_cast<double>(machine.smc->totalCalls()),
                                                    benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SMCKeyWalkStep)->Unit(benchmark::kMicrosecond);

}  // namespace smc_pass_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
