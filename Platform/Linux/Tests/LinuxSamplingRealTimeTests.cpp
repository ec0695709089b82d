// The sampling engine on the real sampling thread with every real reader of this machine and its
// change notifiers. Bounds are one-sided and generous: the test waits for the passes it needs (a
// loaded machine may make a pass late) rather than counting those of a fixed time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Core/Sampling/SamplingEngine.h"
#include "Core/Sampling/SamplingThread.h"
#include "Foundation/RunLoop.h"
#include "Platform/Linux/LinuxReaders.h"

namespace varnel {
namespace linux_sampling_real_time_tests {

using namespace std::chrono_literals;

/// Whether the machine has a battery, by the power supply class's own "type" attribute.
bool machineHasBattery() {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const fs::directory_entry& supply : fs::directory_iterator("/sys/class/power_supply", error)) {
        std::ifstream type(supply.path() / "type");
        std::string text;
        if (std::getline(type, text) && text == "Battery") return true;
    }
    return false;
}

TEST(LinuxSamplingRealTime, EngineSamplesThisMachine) {
    SamplingThread samplingThread;
    RunLoop mainLoop;
    MetricsStore store;
    LinuxChangeNotifiers notifiers;
    LinuxReaders real = makeLinuxReaders("/", &notifiers);
    SamplingEngine engine(store, SamplingConfiguration(2s, 1s, 2.5, 5, 8, 3s, 10s), mainLoop, samplingThread,
                          real.takeSamplingReaders());
    store.setDemand(Demand{Demand::menuBar, Demand::perCore}, ModuleID::cpu);
    store.setDemand(Demand::menuBar, ModuleID::memory);
    store.setDemand(Demand{Demand::menuBar, Demand::diskSpace}, ModuleID::disks);
    store.setDemand(Demand::menuBar, ModuleID::network);
    store.setDemand(Demand::menuBar, ModuleID::battery);

    // Five passes take about 10 s at 2 s.
    constexpr std::size_t wanted = 5;
    std::vector<sampling::SampleBatch> batches;
    engine.onSample = [&](const sampling::SampleBatch& batch) {
        batches.push_back(batch);
        if (batches.size() == wanted) mainLoop.stop();
    };
    mainLoop.scheduleAt(mainLoop.now() + 60s, 0s,
                        [&mainLoop](bool) { mainLoop.post([&mainLoop] { mainLoop.stop(); }); });
    engine.start();
    mainLoop.run();
    engine.stop();
    // Let the stopped loop finish its queued work (a drain would drop it unrun).
    std::promise<void> done;
    samplingThread.post([&] { samplingThread.post([&] { done.set_value(); }); });
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);

    ASSERT_GE(batches.size(), wanted) << "in 60 s at 2 s";
    const bool hasBattery = machineHasBattery();
    int cpuSamples = 0;
    // No pass comes before its place on the 2 s grid. A wake-up later than the tolerance (a loaded
    // machine) brings the next pass closer, and the first pass may have started up to an interval
    // late, so n passes span at least n - 2 intervals.
    const double span =
        std::chrono::duration<double>(batches.back().timestamp - batches.front().timestamp).count();
    EXPECT_GE(span, 2.0 * static_cast<double>(batches.size() - 2)) << batches.size() << " passes, in seconds";
    std::optional<Date> previous;
    for (const sampling::SampleBatch& batch : batches) {
        if (previous) {
            EXPECT_TRUE(batch.timestamp > *previous) << "passes in the order they ran";
        }
        previous = batch.timestamp;
        EXPECT_EQ(batch.expectedInterval, 2.0);
        EXPECT_EQ(batch.unavailable, hasBattery ? ModuleSet() : ModuleSet{ModuleID::battery});
        EXPECT_EQ(batch.battery.has_value(), hasBattery);
        if (batch.battery) {
            EXPECT_GE(batch.battery->charge, 0.0);
            EXPECT_LE(batch.battery->charge, 1.0);
        }
        if (!batch.cpu) continue;
        ++cpuSamples;
        EXPECT_GE(batch.cpu->total.total(), 0.0);
        EXPECT_LE(batch.cpu->total.total(), 1.0);
        EXPECT_EQ(batch.cpu->cores.size(), std::thread::hardware_concurrency());
        for (const sampling::CoreUsage& core : batch.cpu->cores) {
            EXPECT_GE(core.usage.user, 0.0) << core.id;
            EXPECT_GE(core.usage.system, 0.0) << core.id;
            EXPECT_LE(core.usage.user + core.usage.system, 1.0 + 1e-9) << core.id;
        }
        EXPECT_GT(batch.cpu->uptime(), 0.0);
        ASSERT_TRUE(batch.memory);
        EXPECT_GT(batch.memory->physical, 0U);
        EXPECT_LE(batch.memory->used(), batch.memory->physical);
        ASSERT_TRUE(batch.disks);
        ASSERT_NE(batch.disks->rootVolume(), nullptr);
        EXPECT_GT(batch.disks->rootVolume()->totalBytes, 0U);
        EXPECT_LE(batch.disks->rootVolume()->availableBytes, batch.disks->rootVolume()->totalBytes);
        EXPECT_GE(batch.disks->total.readBytesPerSecond, 0.0);
        EXPECT_GE(batch.disks->total.writeBytesPerSecond, 0.0);
        for (const sampling::DiskDeviceSample& device : batch.disks->devices) {
            if (!device.rates) continue;
            EXPECT_GE(device.rates->readBytesPerSecond, 0.0) << device.id;
            EXPECT_GE(device.rates->writeBytesPerSecond, 0.0) << device.id;
        }
        ASSERT_TRUE(batch.network);
        EXPECT_GE(batch.network->total.inBytesPerSecond, 0.0);
        EXPECT_GE(batch.network->total.outBytesPerSecond, 0.0);
        for (const sampling::NetworkInterfaceSample& interface : batch.network->interfaces) {
            if (!interface.rates) continue;
            EXPECT_GE(interface.rates->inBytesPerSecond, 0.0) << interface.id;
            EXPECT_GE(interface.rates->outBytesPerSecond, 0.0) << interface.id;
        }
    }
    EXPECT_GE(cpuSamples, 4);
    EXPECT_GE(store.cpuHistory().live().count(), 4);
    EXPECT_GE(store.memoryHistory().live().count(), 4);
    EXPECT_GE(store.diskHistory().live().count(), 3);
    EXPECT_EQ(store.isAvailable(ModuleID::battery), hasBattery);
}

}  // namespace linux_sampling_real_time_tests
}  // namespace varnel
