// The sampling engine on the real sampling thread with every real reader of this machine and its
// change notifiers. Bounds are one-sided and generous.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Core/SamplingEngine.h"
#include "Core/SamplingThread.h"
#include "Foundation/RunLoop.h"
#include "Platform/Linux/LinuxReaders.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;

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

    std::vector<SampleBatch> batches;
    engine.onSample = [&](const SampleBatch& batch) { batches.push_back(batch); };
    mainLoop.scheduleAt(mainLoop.now() + 5s, 0s,
                        [&mainLoop](bool) { mainLoop.post([&mainLoop] { mainLoop.stop(); }); });
    engine.start();
    mainLoop.run();
    engine.stop();
    // Let the stopped loop finish its queued work (a drain would drop it unrun).
    std::promise<void> done;
    samplingThread.post([&] { samplingThread.post([&] { done.set_value(); }); });
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);

    ASSERT_GE(batches.size(), 2U) << "5 s at 2 s";
    int cpuSamples = 0;
    for (const SampleBatch& batch : batches) {
        EXPECT_TRUE(batch.unavailable.isEmpty());
        if (!batch.cpu) continue;
        ++cpuSamples;
        EXPECT_GE(batch.cpu->total.total(), 0.0);
        EXPECT_LE(batch.cpu->total.total(), 1.0);
        EXPECT_EQ(batch.cpu->cores.size(), std::thread::hardware_concurrency());
        EXPECT_GT(batch.cpu->uptime(), 0.0);
        ASSERT_TRUE(batch.memory);
        EXPECT_GT(batch.memory->physical, 0U);
        EXPECT_LE(batch.memory->used(), batch.memory->physical);
        ASSERT_TRUE(batch.disks);
        ASSERT_NE(batch.disks->rootVolume(), nullptr);
        EXPECT_GT(batch.disks->rootVolume()->totalBytes, 0U);
        ASSERT_TRUE(batch.network);
    }
    EXPECT_GE(cpuSamples, 2);
    EXPECT_GE(store.cpuHistory().live().count(), 2);
    EXPECT_GE(store.memoryHistory().live().count(), 2);
    EXPECT_GE(store.diskHistory().live().count(), 1);
}

}  // namespace
}  // namespace varnel
