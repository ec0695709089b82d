// The sampling engine on the real sampling thread with a run loop as the main thread. Bounds are
// one-sided and generous.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Core/Sampling/SamplingEngine.h"
#include "Core/Sampling/SamplingThread.h"
#include "Core/Sampling/Tests/Support/FakeReaders.h"
#include "Foundation/RunLoop.h"

namespace varnel {
namespace sampling_engine_real_time_tests {

using namespace std::chrono_literals;
using testing::FakeReaders;

SamplingConfiguration standardConfiguration() { return SamplingConfiguration(2s, 1s, 2.5, 5, 8, 3s, 10s); }

/// Waits until `executor` has run everything queued before this call and what that work queued in
/// turn (a loop task resumed by a cancelled sleep, for instance).
void waitForQueuedWork(Executor& executor) {
    std::promise<void> done;
    executor.post([&executor, &done] { executor.post([&done] { done.set_value(); }); });
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
}

/// Polls `condition` every millisecond for at most `limit`.
template <typename Condition>
bool waitUntil(Condition condition, Duration limit = 10s) {
    const ContinuousInstant end = ContinuousClock::now() + limit;
    while (!condition()) {
        if (ContinuousClock::now() >= end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(SamplingEngineRealTime, SamplesEveryTwoSecondsAndIngestsEachBatchBeforeOnSample) {
    SamplingThread samplingThread;
    RunLoop mainLoop;
    MetricsStore store;
    auto log = std::make_shared<std::vector<std::string>>();  // written on the sampling thread only
    FakeReaders fakes(log);
    SamplingEngine engine(store, standardConfiguration(), mainLoop, samplingThread, fakes.take());
    store.setDemand(Demand::menuBar, ModuleID::cpu);
    store.setDemand(Demand::menuBar, ModuleID::memory);

    const std::thread::id mainThread = std::this_thread::get_id();
    int batches = 0;
    int ingestedFirst = 0;
    int onMainThread = 0;
    engine.onSample = [&](const sampling::SampleBatch& batch) {
        ++batches;
        if (store.lastUpdate() == batch.timestamp && store.cpu() &&
            store.cpu()->timestamp == batch.timestamp && store.memory() &&
            store.memory()->timestamp == batch.timestamp) {
            ++ingestedFirst;
        }
        if (std::this_thread::get_id() == mainThread) ++onMainThread;
    };

    mainLoop.scheduleAt(mainLoop.now() + 10s, 0s,
                        [&mainLoop](bool) { mainLoop.post([&mainLoop] { mainLoop.stop(); }); });
    engine.start();
    mainLoop.run();
    engine.stop();
    waitForQueuedWork(samplingThread);

    EXPECT_GE(batches, 4) << "10 s at 2 s";
    EXPECT_EQ(ingestedFirst, batches) << "every batch is in the store before onSample runs";
    EXPECT_EQ(onMainThread, batches);
}

/// A cpu reader that wants a baseline once and then blocks in its read until released (or 10 s).
class BlockingReader final : public MetricProvider<sampling::CPUSample> {
public:
    struct State {
        std::atomic<bool> baselineTaken{false};
        std::atomic<bool> reading{false};
        std::atomic<bool> readDone{false};
        std::binary_semaphore release{0};
    };

    explicit BlockingReader(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool needsBaseline(const SampleContext&) override { return !state_->baselineTaken; }
    void takeBaseline(const SampleContext&) override { state_->baselineTaken = true; }
    std::optional<sampling::CPUSample> sample(const SampleContext& context) override {
        state_->reading = true;
        (void)state_->release.try_acquire_for(10s);
        state_->readDone = true;
        sampling::CPUSample sample{};
        sample.timestamp = context.date;
        return sample;
    }

private:
    std::shared_ptr<State> state_;
};

/// An engine whose first pass is stopped during its settle and then blocks in its read, so that
/// stopForExit finds a pass in progress that the stop command cannot end.
struct PassInProgress {
    std::shared_ptr<BlockingReader::State> reader = std::make_shared<BlockingReader::State>();
    SamplingThread samplingThread;
    RunLoop mainLoop;
    MetricsStore store;
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    FakeReaders fakes{log};
    std::optional<SamplingEngine> engine;

    PassInProgress() {
        SamplingReaders readers = fakes.take();
        readers.cpu = std::make_unique<BlockingReader>(reader);
        engine.emplace(store, standardConfiguration(), mainLoop, samplingThread, std::move(readers));
        store.setDemand(Demand::menuBar, ModuleID::cpu);
        engine->start();
        EXPECT_TRUE(waitUntil([this] { return reader->baselineTaken.load(); }));
        engine->stop();  // runs during the settle: the loop will end after its pass
        waitForQueuedWork(samplingThread);
        EXPECT_TRUE(waitUntil([this] { return reader->reading.load(); }));
    }

    ~PassInProgress() {
        reader->release.release();
        EXPECT_TRUE(waitUntil([this] { return reader->readDone.load(); }));
    }
};

TEST(SamplingEngineRealTime, StopForExitWaitsForThePassInProgress) {
    PassInProgress fixture;
    std::thread releaser([&fixture] {
        std::this_thread::sleep_for(50ms);
        fixture.reader->release.release();
    });
    const ContinuousInstant before = ContinuousClock::now();
    fixture.engine->stopForExit(30s);
    const Duration took = ContinuousClock::now() - before;
    releaser.join();
    EXPECT_TRUE(fixture.reader->readDone) << "returns only once the pass has ended";
    // The pass ends 50 ms in; the timeout, and the reader's own end (10 s), lie far beyond.
    EXPECT_LT(took, 5s) << "right after it, not at the timeout";
}

TEST(SamplingEngineRealTime, StopForExitReturnsAfterItsTimeoutWhenThePassRunsOn) {
    PassInProgress fixture;
    const ContinuousInstant before = ContinuousClock::now();
    fixture.engine->stopForExit(100ms);
    const Duration took = ContinuousClock::now() - before;
    EXPECT_FALSE(fixture.reader->readDone) << "the pass is still reading";
    EXPECT_GE(took, 100ms);
    // The pass would end with the reader's own end, 10 s in.
    EXPECT_LT(took, 5s) << "never much later than the timeout";
}

}  // namespace sampling_engine_real_time_tests
}  // namespace varnel
