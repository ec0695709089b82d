// Tests of the run loop's descriptor watches on a real serial queue. Bounds are one-sided and
// generous: they check that something happens, or does not happen before a deadline.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <semaphore>
#include <thread>

#include "Foundation/SerialQueue.h"

namespace varnel {
namespace run_loop_watch_real_time_tests {

using namespace std::chrono_literals;

// Every bound in these tests is one-sided: a wait that runs past 10 s fails, and a pass can come
// much sooner.
constexpr auto generous = 10s;

// An eventfd the tests make readable by hand.
struct Signal {
    Signal() : fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~Signal() { close(fd); }
    void fire() const {
        const std::uint64_t one = 1;
        // The eventfd counter adds 1 per write. An ASSERT failing inside this void helper returns
        // only from fire, not from the calling test.
        ASSERT_EQ(write(fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }
    // A read takes the whole counter and resets it to zero. With the counter at zero, the
    // non-blocking read fails, so consume returns false.
    bool consume() const {
        std::uint64_t count = 0;
        return read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
    }
    int fd;
};

// Waits until every job posted before it has run, and one more cycle.
void settle(Executor& executor) {
    // An ASSERT failing here leaves only settle; the test goes on, already marked as failed.
    for (int round = 0; round < 2; ++round) {
        std::binary_semaphore done(0);
        executor.post([&done] { done.release(); });
        ASSERT_TRUE(done.try_acquire_for(generous));
    }
}

TEST(RunLoopWatchRealTime, CallsTheHandlerOnTheQueueThreadOncePerReadiness) {
    SerialQueue queue("watch-test");
    Signal signal;
    std::counting_semaphore<> calls(0);
    std::atomic<int> count{0};
    std::atomic<bool> onQueue{true};
    const WatchID id = queue.watchReadable(signal.fd, [&] {
        // onQueue starts true, so a single call off the queue thread clears it for the rest of the
        // test.
        if (!queue.isCurrent()) onQueue = false;
        // Only a read that gets all 8 bytes counts as a call, so a call with nothing to read
        // leaves count unchanged.
        if (signal.consume()) {
            ++count;
            calls.release();
        }
    });
    // watchReadable answers 0 when it refuses a watch, as the bad-descriptor test checks.
    ASSERT_NE(id, 0u);

    signal.fire();
    ASSERT_TRUE(calls.try_acquire_for(generous));
    settle(queue);
    EXPECT_EQ(count, 1) << "a consumed descriptor is not reported again";

    signal.fire();
    ASSERT_TRUE(calls.try_acquire_for(generous));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(onQueue);
    EXPECT_TRUE(queue.unwatch(id));
    EXPECT_FALSE(queue.unwatch(id)) << "a second unwatch finds nothing";
}

TEST(RunLoopWatchRealTime, UnwatchWaitsForARunningHandlerAndNothingRunsAfterIt) {
    SerialQueue queue("watch-test");
    Signal signal;
    std::binary_semaphore entered(0);
    std::binary_semaphore release(0);
    std::atomic<int> count{0};
    const WatchID id = queue.watchReadable(signal.fd, [&] {
        signal.consume();
        ++count;
        entered.release();
        // The handler holds the queue thread here until the test releases it, so the unwatch below
        // runs while a handler is still inside its call.
        release.acquire();
    });
    signal.fire();
    ASSERT_TRUE(entered.try_acquire_for(generous));

    std::atomic<bool> returned{false};
    auto unwatching = std::async(std::launch::async, [&] {
        const bool result = queue.unwatch(id);
        returned = true;
        return result;
    });
    // Waiting 50 ms with returned still false shows unwatch blocked for at least that long.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(returned) << "unwatch returned while the handler was still running";
    release.release();
    EXPECT_TRUE(unwatching.get());

    // After the unwatch, a new readiness must reach no handler, so count stays 1.
    signal.fire();
    settle(queue);
    EXPECT_EQ(count, 1);
}

TEST(RunLoopWatchRealTime, AHandlerMayEndItsOwnWatch) {
    SerialQueue queue("watch-test");
    Signal signal;
    std::atomic<int> count{0};
    WatchID id = 0;
    std::binary_semaphore registered(0);
    std::binary_semaphore done(0);
    id = queue.watchReadable(signal.fd, [&] {
        // The handler waits until the main thread has stored the returned id, so its unwatch uses
        // that value.
        registered.acquire();
        ++count;
        EXPECT_TRUE(queue.unwatch(id));  // the data stays unread: only the unwatch stops the calls
        done.release();
    });
    registered.release();
    signal.fire();
    ASSERT_TRUE(done.try_acquire_for(generous));
    settle(queue);
    EXPECT_EQ(count, 1);
}

TEST(RunLoopWatchRealTime, RefusesABadDescriptorAndStopsWatchingOnceDrained) {
    SerialQueue queue("watch-test");
    EXPECT_EQ(queue.watchReadable(-1, [] {}), 0u);

    Signal signal;
    std::atomic<int> count{0};
    // Nothing is read here, so once fired the eventfd stays readable.
    const WatchID id = queue.watchReadable(signal.fd, [&] { ++count; });  // never consumes
    ASSERT_TRUE(queue.drain(generous));
    const auto wakesBefore = queue.statistics().wakes;
    signal.fire();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(count, 0);
    // Over 50 ms, fewer than 10 wakes means the loop is not polling a readable descriptor it no
    // longer serves.
    EXPECT_LT(queue.statistics().wakes - wakesBefore, 10u) << "a drained loop spins on a readable descriptor";
    // A drained queue refuses new watches with 0, yet an existing id can still be unwatched.
    EXPECT_EQ(queue.watchReadable(signal.fd, [] {}), 0u);
    EXPECT_TRUE(queue.unwatch(id));
}

}  // namespace run_loop_watch_real_time_tests
}  // namespace varnel
