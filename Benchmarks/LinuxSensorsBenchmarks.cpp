// Cost of the SMC side of a sensors pass over the Linux back end, on the Intel laptop fixture tree
// (coretemp, nvme, iwlwifi, acpitz, RAPL psys, a battery and a USB-C supply: 16 keys): a steady
// full pass at the dropdown's demand with the unidentified sensors, every temperature stale so
// each key's file is read; and the mapping of the tree, which the back end does once when opened.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "Platform/Linux/LinuxSMCBackend.h"
#include "Platform/Linux/LinuxSensorMap.h"
#include "Sensors/Access/SMCState.h"
#include "Sensors/Access/SensorCatalog.h"

namespace varnel {
namespace linux_sensors_benchmarks {

using namespace std::chrono_literals;

const std::string laptopTree = (std::filesystem::path(__FILE__).parent_path().parent_path() /
                                "Platform/Linux/Tests/Fixtures/sensors-intel-laptop")
                                   .string();

void BM_LinuxSMCFullPass(benchmark::State& state) {
    auto clock = std::make_shared<varnel::ContinuousInstant>(1000s);
    std::shared_ptr<varnel::SMCBackend> backend =
        varnel::LinuxSMCBackend::make(varnel::mapLinuxSensors(laptopTree), [clock] { return *clock; });
    if (!backend) {
        state.SkipWithError("the laptop fixture tree is not there");
        return;
    }
    varnel::SensorsBackends backends;
    backends.smc =
        [backend]() -> std::expected<std::shared_ptr<varnel::SMCBackend>, varnel::UnavailableReason> {
        return backend;
    };
    backends.calibration = varnel::PSVRCalibrationStore::none();
    const varnel::SensorCatalog catalog{
        varnel::ChipIdentity::fromName("Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz"), std::nullopt};
    varnel::SensorsDemand demand = varnel::SensorsDemand::popover();
    demand.others = true;
    varnel::SMCState smc;
    varnel::HIDState hid;
    varnel::CalibrationState calibration;
    for (auto _ : state) {
        *clock += 10s;  // every temperature and the unidentified sensors stale: all read again
        varnel::SensorsSample sample;
        benchmark::DoNotOptimize(
            smc.runPass(sample, catalog, *clock, demand, std::nullopt, hid, backends, calibration));
    }
}
BENCHMARK(BM_LinuxSMCFullPass)->Unit(benchmark::kMicrosecond);

void BM_LinuxSensorMapping(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(varnel::mapLinuxSensors(laptopTree));
}
BENCHMARK(BM_LinuxSensorMapping)->Unit(benchmark::kMicrosecond);

}  // namespace linux_sensors_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
