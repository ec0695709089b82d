#include "Core/Sampling/SamplingWorker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "Core/Sampling/SamplingThread.h"
#include "Core/Sampling/Tests/Support/FakeReaders.h"
#include "Foundation/TaskHandle.h"

namespace varnel {
namespace sampling_worker_real_time_tests {

using namespace std::chrono_literals;
using testing::CallLog;
using ::testing::ElementsAre;
using testing::FakeReaders;

Task<void> passAndSignal(SamplingWorker& worker, SamplingPlan plan,
                         std::promise<sampling::SampleBatch>& done) {
    done.set_value(co_await worker.performPass(std::move(plan)));
}

// The settle on the real sampling thread: the pass waits at least 0.25 s without blocking the
// thread, so a job handed over meanwhile runs before the reads.
TEST(SamplingWorkerRealTimeTests, TheSettleOnTheSamplingThreadLetsQueuedWorkRunFirst) {
    SamplingThread thread;
    CallLog log = std::make_shared<std::vector<std::string>>();
    FakeReaders fakes(log);
    SamplingWorker worker(thread, fakes.take());
    fakes.cpu->usesBaseline = true;
    const SamplingPlan plan({{ModuleID::cpu, Demand::menuBar}},
                            SamplingConfiguration(2s, 1s, 2.5, 5, 8, 3s, 10s),
                            SamplingConditions{.isSessionActive = true});

    std::promise<sampling::SampleBatch> done;
    std::future<sampling::SampleBatch> batch = done.get_future();
    const ContinuousInstant began = ContinuousClock::now();
    TaskHandle handle = spawn(thread, passAndSignal(worker, plan, done));
    // Posted right behind the pass's first step, so it runs while the pass settles.
    thread.post([&log] { log->push_back("command"); });

    ASSERT_EQ(batch.wait_for(10s), std::future_status::ready);
    const sampling::SampleBatch result = batch.get();
    EXPECT_GE(ContinuousClock::now() - began, 250ms);
    EXPECT_THAT(*log, ElementsAre("cpu.takeBaseline", "command", "cpu.sample"));
    ASSERT_EQ(fakes.cpu->sampleContexts.size(), 1U);
    EXPECT_GE(fakes.cpu->sampleContexts[0].instant - fakes.cpu->baselineContexts[0].instant, 250ms);
    EXPECT_TRUE(result.cpu.has_value());
}

}  // namespace sampling_worker_real_time_tests
}  // namespace varnel
