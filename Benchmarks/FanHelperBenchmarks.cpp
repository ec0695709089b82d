// Cost of the fan helper's controller access: one exchange of the 80-byte call structure with the
// simulated device (in daemon mode, as the helper runs it: values in a mapped file, nothing
// recorded in memory), a full write of a fan target plus its read-back through the SMC client, and
// the same write plus read-back on a hwmon board whose files lie in tmpfs. Microseconds per
// operation. Then the fan controller: the exchanges a restore of eight fans that are all automatic
// costs (counter "exchanges", 16: one key info and one read per fan), and the wall time of a mode
// write that never confirms, with the real 0.1 s pauses (about 2 s: 20 attempts).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "FanHelper/HelperFanController.h"
#include "FanHelper/SMCClient.h"
#include "Platform/Linux/HwmonFanSMC.h"
#include "Platform/Simulated/SimulatedSMCDevice.h"
#include "Sensors/Access/SMCDataType.h"

namespace varnel {
namespace fan_helper_benchmarks {

using varnel::smcKey;

constexpr varnel::SMCKeyInfo targetInfo{4, varnel::SMCDataType::float_};

/// A scratch folder in tmpfs, removed at the end.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string name = "/dev/shm/varnel-fan-bench-XXXXXX";
        if (!::mkdtemp(name.data())) std::abort();
        path = name;
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
};

struct SimulatedClient {
    ScratchFolder folder;
    std::shared_ptr<varnel::SimulatedSMCDevice> device;
    std::unique_ptr<varnel::SMCClient> client;

    SimulatedClient() {
        varnel::SimulatedSMCKeyTable table;
        table.setValue(smcKey("F0Tg"), varnel::SMCDataType::float_, 2000);
        table.setValue(smcKey("F0md"), varnel::SMCDataType::uint8, 0);
        device = std::make_shared<varnel::SimulatedSMCDevice>(table);
        if (!device->shareThrough((folder.path / "smc").string())) std::abort();
        client = varnel::SMCClient::open(device);
    }
};

void BM_SimulatedExchange(benchmark::State& state) {
    SimulatedClient smc;
    varnel::SMCCallStructure request;
    request.setKey(smcKey("F0Tg"));
    request.setKeyInfoSize(4);
    for (auto _ : state)
        benchmark::DoNotOptimize(smc.client->call(request, varnel::SMCCommand::read));
}
BENCHMARK(BM_SimulatedExchange)->Unit(benchmark::kMicrosecond);

void BM_SimulatedWriteAndReadBack(benchmark::State& state) {
    SimulatedClient smc;
    float rpm = 1000;
    for (auto _ : state) {
        rpm = rpm >= 5000 ? 1000 : rpm + 50;
        smc.client->write(smcKey("F0Tg"), 4, varnel::floatBytes(rpm));
        benchmark::DoNotOptimize(smc.client->read(smcKey("F0Tg"), targetInfo));
    }
}
BENCHMARK(BM_SimulatedWriteAndReadBack)->Unit(benchmark::kMicrosecond);

void BM_HwmonWriteAndReadBack(benchmark::State& state) {
    ScratchFolder root;
    const std::filesystem::path device = root.path / "sys/devices/platform/it87.2624/hwmon/hwmon1";
    std::filesystem::create_directories(device);
    std::filesystem::create_directories(root.path / "sys/class/hwmon");
    std::filesystem::create_directory_symlink(device, root.path / "sys/class/hwmon/hwmon1");
    for (const auto& [file, text] : {std::pair{"name", "it87\n"}, std::pair{"fan1_input", "2000\n"},
                                     std::pair{"fan1_target", "2000\n"}, std::pair{"pwm1_enable", "2\n"}})
        std::ofstream(device / file) << text;
    std::unique_ptr<varnel::HwmonFanSMC> smc = varnel::HwmonFanSMC::make(root.path.string());
    if (!smc) std::abort();
    float rpm = 1000;
    for (auto _ : state) {
        rpm = rpm >= 5000 ? 1000 : rpm + 50;
        smc->write(smcKey("F0Tg"), 4, varnel::floatBytes(rpm));
        benchmark::DoNotOptimize(smc->read(smcKey("F0Tg"), targetInfo));
    }
}
BENCHMARK(BM_HwmonWriteAndReadBack)->Unit(benchmark::kMicrosecond);

/// Effects that do nothing: the benchmarks measure the controller's own work.
class QuietEffects final : public varnel::HelperFanControllerEffects {
public:
    void arm(varnel::FanTimer, Duration) override {}
    void cancel(varnel::FanTimer) override {}
    void record(const varnel::FanLog&) override {}
    void leave() override {}
};

/// The verified chip with eight fans at rest, and a controller over it with the real clock and
/// real pauses.
struct EightFans {
    std::shared_ptr<varnel::SimulatedSMCDevice> device;
    std::unique_ptr<varnel::SMCClient> client;
    QuietEffects effects;
    std::unique_ptr<varnel::HelperFanController> controller;

    EightFans() {
        varnel::SimulatedSMCKeyTable table;
        table.setValue(smcKey("FNum"), varnel::SMCDataType::uint8, 8);
        for (int fan = 0; fan < 8; ++fan) {
            std::string prefix = "F";
            prefix += std::to_string(fan);
            table.setValue(*varnel::SMCKey::fromText(prefix + "Mn"), varnel::SMCDataType::float_, 1200);
            table.setValue(*varnel::SMCKey::fromText(prefix + "Mx"), varnel::SMCDataType::float_, 6000);
            table.setValue(*varnel::SMCKey::fromText(prefix + "Tg"), varnel::SMCDataType::float_, 2000);
            table.setValue(*varnel::SMCKey::fromText(prefix + "md"), varnel::SMCDataType::uint8, 0);
        }
        table.setValue(smcKey("Tp0C"), varnel::SMCDataType::float_, 45);
        device = std::make_shared<varnel::SimulatedSMCDevice>(table);
        client = varnel::SMCClient::open(device);
        controller = std::make_unique<varnel::HelperFanController>(
            *client, effects, [] { return std::chrono::steady_clock::now(); },
            [](varnel::HelperFanControllerEffects::Duration pause) { std::this_thread::sleep_for(pause); },
            "bench", "Apple M5 Max", varnel::FanWriteProcedure::forChip("Apple M5 Max"));
        controller->discoverFans();
    }
};

void BM_RestoreEightAutomaticFans(benchmark::State& state) {
    EightFans fans;
    std::uint64_t exchanges = 0;
    for (auto _ : state) {
        const std::uint64_t before = fans.device->exchangeCount();
        fans.controller->restoreAllAutomatic(varnel::RestoreReason::requested);
        exchanges = fans.device->exchangeCount() - before;
        fans.device->clearCalls();
    }
    state.counters["exchanges"] = static_cast<double>(exchanges);
}
BENCHMARK(BM_RestoreEightAutomaticFans)->Unit(benchmark::kMicrosecond);

void BM_ModeWriteThatNeverConfirms(benchmark::State& state) {
    EightFans fans;
    fans.device->setFault(smcKey("F0md"), {.refuseWrites = 0x84});
    const auto command = varnel::FanHelperCommand::setFan(0, varnel::FanModeRequest::fixed(3000));
    for (auto _ : state)
        benchmark::DoNotOptimize(fans.controller->handleFanCommand(2, command, 1, true));
}
BENCHMARK(BM_ModeWriteThatNeverConfirms)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace fan_helper_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
