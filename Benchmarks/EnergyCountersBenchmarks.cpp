// What the exact power figures cost. EnergyCountersRequests: the energy counters controller on a
// virtual clock through ten minutes of sampling batches 2 s apart (300 batches) with the helper
// confirming every request; the "requests" counter is how many went to the helper (one per batch
// would be 300; a renewal every 8 s gives about 75). EnergySnapshotRead: one read of the helper's
// snapshot as the sensors do it at each pass (open, read, close, parse, freshness), over a file
// of the seven zones of a two-package machine; the time is per read.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "App/Energy/EnergyCountersController.h"
#include "App/Settings/SettingsKeys.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"
#include "Platform/Linux/EnergyCountersSnapshot.h"

namespace varnel {
namespace energy_counters_benchmarks {

using namespace std::chrono_literals;

struct Registered final : EnergyHelperRegistration {
    HelperServiceStatus status() const override { return HelperServiceStatus::enabled; }
    std::expected<void, std::int64_t> registerHelper() override { return {}; }
    std::expected<void, std::int64_t> unregister() override { return {}; }
    Task<void> unregisterAndWait() override { co_return; }
    void openSystemSettings() override {}
};

/// A helper that confirms every request at once, counting them.
struct Confirming final : EnergyHelperSession, EnergyHelperConnector {
    std::int64_t* requests;
    explicit Confirming(std::int64_t* count) : requests(count) {}
    void send(const KeepEnergyCountersFresh&, std::function<void(Result)> reply) override {
        ++*requests;
        reply(KeepEnergyCountersFreshReply::ok("1.0", 1, 30));
    }
    void close() override {}
    std::expected<std::shared_ptr<EnergyHelperSession>, std::string> connect(std::function<void()>) override {
        return std::make_shared<Confirming>(requests);
    }
};

void EnergyCountersRequests(benchmark::State& state) {
    std::int64_t requests = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        ManualExecutor main;
        MemoryDefaults defaults;
        (void)defaults.setBool(SettingsKeys::energyCountersEnabled.name, true);
        (void)defaults.setObject(SettingsKeys::energyCountersRegisteredVersion.name, DefaultsValue("1.0"));
        EnergyCountersController controller({std::make_unique<Registered>(),
                                             std::make_unique<Confirming>(&requests), defaults, main, "1.0",
                                             [] { return true; }});
        for (int batch = 0; batch < 300; ++batch) {
            main.advance(2s);
            controller.afterBatch(true);
        }
        ++runs;
    }
    state.counters["requests"] = static_cast<double>(requests) / static_cast<double>(runs);
}
BENCHMARK(EnergyCountersRequests)->Unit(benchmark::kMicrosecond);

void EnergySnapshotRead(benchmark::State& state) {
    char folder[] = "/tmp/varnel-energy-snapshot-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/energy-counters";
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    std::ofstream(path) << "varnel-energy 1 " << now.tv_sec * 1'000'000'000LL + now.tv_nsec << " 17\n"
                        << "intel-rapl-mmio:0 package-0 71234000001 262143328850\n"
                        << "intel-rapl:0 package-0 71234567890 262143328850\n"
                        << "intel-rapl:0:0 core 51234567890 262143328850\n"
                        << "intel-rapl:0:1 uncore 1234567 262143328850\n"
                        << "intel-rapl:0:2 dram 9876543210 65712999613\n"
                        << "intel-rapl:1 package-1 61234567890 262143328850\n"
                        << "intel-rapl:2 psys 123456789012 262143328850\n";
    EnergySnapshotReader reader(path);
    const ContinuousInstant taken = ContinuousClock::now();
    std::int64_t fresh = 0;
    for (auto _ : state) {
        const EnergyCountersSnapshot* snapshot = reader.fresh(taken);
        fresh += snapshot != nullptr;
        benchmark::DoNotOptimize(snapshot);
    }
    if (fresh != state.iterations()) state.SkipWithError("the snapshot did not read as fresh");
    ::unlink(path.c_str());
    ::rmdir(folder);
}
BENCHMARK(EnergySnapshotRead)->Unit(benchmark::kMicrosecond);

}  // namespace energy_counters_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
