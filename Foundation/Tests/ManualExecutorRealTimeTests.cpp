// Draining a manual executor whose work runs on another thread: the wait is in real time.
#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>
#include <thread>

#include "Foundation/ManualExecutor.h"

namespace varnel {
namespace manual_executor_real_time_tests {

using namespace std::chrono_literals;

// Bounds every wait so that a stuck executor fails the test instead of hanging it; it is far
// longer than the work needs.
constexpr auto generous = 10s;

TEST(ManualExecutorRealTime, DrainWaitsForAJobRunningOnAnotherThread) {
    ManualExecutor executor;
    std::binary_semaphore started(0);
    std::binary_semaphore release(0);
    std::atomic<bool> finished{false};
    std::atomic<bool> laterJobRan{false};
    // The first job signals that it has started and then blocks until the main thread releases it,
    // keeping the executor busy.
    executor.post([&] {
        started.release();
        (void)release.try_acquire_for(generous);
        finished = true;
    });
    executor.post([&] { laterJobRan = true; });
    // runUntilIdle runs on its own thread so the main thread can call drain while a job is still
    // in progress.
    std::thread runner([&] { executor.runUntilIdle(); });
    ASSERT_TRUE(started.try_acquire_for(generous));

    const ContinuousInstant before = ContinuousClock::now();
    // While that job is blocked, a 20 ms drain must time out, and the next check confirms it
    // really waited that long on the continuous clock.
    EXPECT_FALSE(executor.drain(20ms));
    EXPECT_GE(ContinuousClock::now() - before, 20ms);

    release.release();
    // Once released, the job finishes and the drain succeeds, while the second job stays counted
    // in jobCount.
    EXPECT_TRUE(executor.drain(generous));
    EXPECT_TRUE(finished);
    runner.join();
    EXPECT_FALSE(laterJobRan) << "the job queued behind the busy one is never taken";
    EXPECT_EQ(executor.jobCount(), 1u);
}

}  // namespace manual_executor_real_time_tests
}  // namespace varnel
