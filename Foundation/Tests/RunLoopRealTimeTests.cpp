// Tests of the epoll run loop on real time. Bounds are one-sided and generous: they check that
// something happens, or does not happen before a deadline, never how fast.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/RunLoop.h"
#include "Foundation/SerialQueue.h"
#include "Foundation/Sleep.h"
#include "Foundation/TaskHandle.h"

namespace varnel {
namespace run_loop_real_time_tests {

using namespace std::chrono_literals;

constexpr auto generous = 10s;

// Waits until every job posted before it has run and the loop has gone back to its wait (the
// second job runs in a cycle that starts after the first cycle's arming step).
void settle(Executor& executor) {
    for (int round = 0; round < 2; ++round) {
        std::binary_semaphore done(0);
        executor.post([&done] { done.release(); });
        ASSERT_TRUE(done.try_acquire_for(generous));
    }
}

// Polls `condition` for up to the generous bound.
template <typename Condition>
bool eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + generous;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(RunLoopRealTime, RunsJobsAndTimersOnTheCallingThreadUntilStopped) {
    RunLoop loop;
    std::vector<std::string> events;
    std::optional<ContinuousInstant> deadline;
    std::optional<ContinuousInstant> firedAt;
    loop.post([&] {
        events.push_back(loop.isCurrent() ? "current" : "not current");
        loop.post([&] {
            events.push_back("posted from the loop");
            // Armed only now, so however late the loop starts, both jobs come before the timer.
            deadline = loop.now() + 20ms;
            loop.scheduleAt(*deadline, 0s, [&](bool cancelled) {
                EXPECT_FALSE(cancelled);
                firedAt = ContinuousClock::now();
                loop.post([&] {
                    events.push_back("after timer");
                    loop.stop();
                });
            });
        });
    });
    EXPECT_FALSE(loop.isCurrent());
    loop.run();
    EXPECT_EQ(events, (std::vector<std::string>{"current", "posted from the loop", "after timer"}));
    ASSERT_TRUE(firedAt.has_value() && deadline.has_value());
    EXPECT_GE(*firedAt, *deadline);

    // A stop requested before run() makes it return at once.
    loop.stop();
    loop.run();
}

TEST(RunLoopRealTime, TimersDueInACycleResolveInOrderAddedBeforeThatCyclesJobs) {
    RunLoop loop;
    std::vector<std::string> events;
    loop.post([&] {
        // All three are taken by the next cycle; the later deadline was added first.
        const ContinuousInstant now = loop.now();
        loop.scheduleAt(now - 1ms, 0s, [&](bool) { events.push_back("timer added first"); });
        loop.scheduleAt(now - 2ms, 0s, [&](bool) { events.push_back("timer added second"); });
        loop.post([&] {
            events.push_back("job");
            loop.stop();
        });
    });
    loop.run();
    EXPECT_EQ(events, (std::vector<std::string>{"timer added first", "timer added second", "job"}));
}

TEST(RunLoopRealTime, JobFromAnotherThreadWakesTheIdleLoop) {
    SerialQueue queue("test wake");
    settle(queue);
    std::this_thread::sleep_for(20ms);  // let it go back to its wait, with no timer armed
    const auto before = queue.statistics();
    std::binary_semaphore ran(0);
    std::atomic<bool> onQueue{false};
    queue.post([&] {
        onQueue = queue.isCurrent();
        ran.release();
    });
    ASSERT_TRUE(ran.try_acquire_for(generous));
    EXPECT_TRUE(onQueue);
    EXPECT_GT(queue.statistics().triggers, before.triggers);
}

// The loop never reads its eventfd or timerfd: each hand-over and each expiry must still end a
// later idle wait, however many came before (a counter left unread must not hide new ones), and
// an expiry that re-arming made stale must not stand for the new deadline.
TEST(RunLoopRealTime, EveryHandOverAndExpiryWakesTheIdleLoopAgain) {
    SerialQueue queue("test rewake");
    for (int round = 0; round < 20; ++round) {
        settle(queue);
        std::this_thread::sleep_for(2ms);  // back in its wait
        std::binary_semaphore ran(0);
        queue.post([&ran] { ran.release(); });
        ASSERT_TRUE(ran.try_acquire_for(generous)) << "hand-over " << round;

        std::binary_semaphore fired(0);
        std::optional<ContinuousInstant> firedAt;
        const ContinuousInstant deadline = queue.now() + 3ms;
        queue.scheduleAt(deadline, 0s, [&](bool) {
            firedAt = ContinuousClock::now();
            fired.release();
        });
        ASSERT_TRUE(fired.try_acquire_for(generous)) << "expiry " << round;
        EXPECT_GE(*firedAt, deadline);
    }

    // A kernel timer that expires while the loop is busy, and a later one armed before the next
    // wait: the first expiry must neither be lost nor end the wait for the second early.
    std::binary_semaphore first(0);
    std::binary_semaphore later(0);
    std::optional<ContinuousInstant> laterAt;
    ContinuousInstant laterDeadline{};
    queue.scheduleAt(queue.now() + 5ms, 0s, [&](bool) { first.release(); });
    std::this_thread::sleep_for(1ms);  // armed and waiting
    queue.post([&] {
        std::this_thread::sleep_for(10ms);  // the kernel timer expires meanwhile
        laterDeadline = queue.now() + 20ms;
        queue.scheduleAt(laterDeadline, 0s, [&](bool) {
            laterAt = ContinuousClock::now();
            later.release();
        });
    });
    ASSERT_TRUE(first.try_acquire_for(generous));
    ASSERT_TRUE(later.try_acquire_for(generous));
    EXPECT_GE(*laterAt, laterDeadline);
}

TEST(RunLoopRealTime, JobPostedFromItsOwnThreadRunsWithoutATrigger) {
    SerialQueue queue("test self");
    std::binary_semaphore ran(0);
    std::uint64_t triggersBefore = 0;
    std::uint64_t triggersAfter = 0;
    // This thread counts its own trigger after handing the job over: the job reads the count only
    // once that post has returned.
    std::binary_semaphore posted(0);
    queue.post([&] {
        (void)posted.try_acquire_for(generous);
        triggersBefore = queue.statistics().triggers;
        queue.post([&] {
            triggersAfter = queue.statistics().triggers;
            ran.release();
        });
    });
    posted.release();
    ASSERT_TRUE(ran.try_acquire_for(generous));
    EXPECT_EQ(triggersAfter, triggersBefore);
}

// The contract: a timer never fires before its deadline; timers that one cycle finds due resolve
// in the order they were added; a timer resolved in a later cycle was not yet due in the earlier
// one, so across cycles timers resolve in deadline order. A late wake (a loaded machine) only puts
// more timers into one cycle, so the test checks the order against the cycles it observed. A cycle
// that ran work goes on to the next without waiting, so two cycles can share a wake count (a
// loaded machine makes the first one's callbacks last until the next timer is due): timers of one
// wake are in the order added (one cycle) or in deadline order (two).
TEST(RunLoopRealTime, TimersFireNotBeforeTheirDeadlinesInDeadlineOrderAcrossCycles) {
    SerialQueue queue("test timers");
    struct Fired {
        int index;
        ContinuousInstant at;
        std::uint64_t cycle;  // the loop's wake count, the same for every timer of one cycle
    };
    std::mutex mutex;
    std::vector<Fired> fired;
    const ContinuousInstant start = queue.now();
    const Duration offsets[] = {30ms, 10ms, 20ms, 20ms};
    for (int i = 0; i < 4; ++i) {
        queue.scheduleAt(start + offsets[i], 5ms, [&, i](bool cancelled) {
            EXPECT_FALSE(cancelled);
            std::lock_guard lock(mutex);
            fired.push_back({i, ContinuousClock::now(), queue.statistics().wakes});
        });
    }
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return fired.size() == 4;
    }));
    std::lock_guard lock(mutex);
    for (const auto& f : fired)
        EXPECT_GE(f.at, start + offsets[f.index]) << "timer " << f.index;
    for (std::size_t k = 1; k < fired.size(); ++k) {
        const Fired& before = fired[k - 1];
        const Fired& after = fired[k];
        if (before.cycle == after.cycle) {
            EXPECT_TRUE(before.index < after.index || offsets[before.index] <= offsets[after.index])
                << "timer " << before.index << " before timer " << after.index
                << ": one cycle resolves in the order added, later cycles in deadline order";
        } else {
            EXPECT_LT(before.cycle, after.cycle);
            EXPECT_LE(offsets[before.index], offsets[after.index]) << "later cycles, later deadlines";
        }
    }
}

TEST(RunLoopRealTime, DoesNotSpinAfterTheDescriptorsFire) {
    SerialQueue queue("test spin");
    std::binary_semaphore fired(0);
    queue.post([] {});
    queue.scheduleAt(queue.now() + 5ms, 0s, [&](bool) { fired.release(); });
    ASSERT_TRUE(fired.try_acquire_for(generous));
    settle(queue);
    const auto before = queue.statistics().wakes;
    std::this_thread::sleep_for(100ms);
    // Unread descriptors would keep the level-triggered epoll ready: thousands of wakes.
    EXPECT_LE(queue.statistics().wakes - before, 2u);
}

TEST(RunLoopRealTime, RearmsTheKernelTimerOnlyWhenDeadlineOrLeewayChanges) {
    SerialQueue queue("test rearm");
    const ContinuousInstant base = queue.now() + 1h;
    // The loop arms (or leaves the timer as it is) just before each wait, and counts a wake just
    // after it. Once two waits have ended since a change, the second one began after the change,
    // so the arming step before it saw the change: the count is then final, however slowly the
    // loop was scheduled. Jobs posted from here end the waits.
    std::uint64_t start = 0;
    auto arms = [&] {
        const std::uint64_t wakes = queue.statistics().wakes;
        while (queue.statistics().wakes < wakes + 2) {
            std::binary_semaphore ran(0);
            queue.post([&ran] { ran.release(); });
            if (!ran.try_acquire_for(generous)) break;
        }
        return queue.statistics().arms - start;
    };
    const auto nothing = [](bool) {};
    settle(queue);
    start = queue.statistics().arms;

    const TimerID first = queue.scheduleAt(base, 10s, nothing);
    EXPECT_EQ(arms(), 1u);
    settle(queue);  // wakes the loop for jobs
    EXPECT_EQ(arms(), 1u) << "waking for jobs keeps an unchanged (D, L)";

    const TimerID second = queue.scheduleAt(base + 5s, 0s, nothing);  // L: 10 s -> 5 s
    EXPECT_EQ(arms(), 2u);
    const TimerID third = queue.scheduleAt(base + 20s, 0s, nothing);  // (D, L) unchanged
    EXPECT_EQ(arms(), 2u);
    const TimerID earlier = queue.scheduleAt(base - 1s, 0s, nothing);  // D moves
    EXPECT_EQ(arms(), 3u);
    EXPECT_TRUE(queue.cancelTimer(earlier));  // back to (base, 5 s)
    EXPECT_EQ(arms(), 4u);
    EXPECT_TRUE(queue.cancelTimer(third));  // unchanged
    EXPECT_EQ(arms(), 4u);
    // Both in one job, so that the loop does not arm for the one left in between.
    std::atomic<int> cancelled{0};
    queue.post([&] { cancelled = int{queue.cancelTimer(first)} + int{queue.cancelTimer(second)}; });
    EXPECT_EQ(arms(), 4u) << "no timers: disarmed, not armed";
    EXPECT_EQ(cancelled.load(), 2);
}

TEST(RunLoopRealTime, EachTimerResolvesExactlyOnceUnderConcurrentCancels) {
    SerialQueue queue("test cancel");
    constexpr int timerCount = 300;
    constexpr int cancellers = 4;
    std::vector<std::atomic<int>> resolutions(timerCount);
    std::atomic<int> cancelledCallbacks{0};
    std::atomic<int> successfulCancels{0};
    std::vector<TimerID> ids;
    const ContinuousInstant start = queue.now();
    for (int i = 0; i < timerCount; ++i) {
        // Spread over 3 ms so that firing and cancelling overlap.
        ids.push_back(queue.scheduleAt(start + std::chrono::microseconds(10 * i), 0s, [&, i](bool cancelled) {
            resolutions[i].fetch_add(1);
            if (cancelled) cancelledCallbacks.fetch_add(1);
        }));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < cancellers; ++t) {
        threads.emplace_back([&, t] {
            std::vector<TimerID> order = ids;
            if (t % 2 == 1) std::reverse(order.begin(), order.end());
            for (TimerID id : order) {
                if (queue.cancelTimer(id)) successfulCancels.fetch_add(1);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(eventually([&] {
        return std::all_of(resolutions.begin(), resolutions.end(),
                           [](const auto& r) { return r.load() > 0; });
    }));
    settle(queue);
    for (int i = 0; i < timerCount; ++i)
        EXPECT_EQ(resolutions[i].load(), 1) << "timer " << i;
    EXPECT_EQ(cancelledCallbacks.load(), successfulCancels.load());
}

struct SleepRecord {
    std::atomic<int> resumptions{0};
    std::atomic<bool> cancelled{false};
};

Task<> sleepOnce(SleepRecord* record, Duration delay) {
    Executor& executor = co_await currentExecutor();
    const auto result = co_await sleepUntil(executor.now() + delay, 0s);
    record->cancelled = !result.has_value();
    record->resumptions.fetch_add(1);
}

TEST(RunLoopRealTime, SleepingTaskCancelledFromAnotherThreadResumesExactlyOnce) {
    SerialQueue queue("test sleeps");
    constexpr int rounds = 200;
    std::vector<std::unique_ptr<SleepRecord>> records;
    std::vector<TaskHandle> handles;
    for (int i = 0; i < rounds; ++i) {
        records.push_back(std::make_unique<SleepRecord>());
        // Deadlines around now, so that the timer and the cancellation race.
        handles.push_back(
            spawn(queue, sleepOnce(records.back().get(), std::chrono::microseconds(5 * (i % 40)))));
    }
    for (auto& handle : handles)
        handle.cancel();
    ASSERT_TRUE(eventually([&] {
        return std::all_of(handles.begin(), handles.end(),
                           [](const TaskHandle& h) { return h.isFinished(); });
    }));
    int cancelled = 0;
    for (const auto& record : records) {
        EXPECT_EQ(record->resumptions.load(), 1);
        cancelled += record->cancelled ? 1 : 0;
    }
    RecordProperty("cancelled", cancelled);

    // A task that sleeps long is ended by the cancel alone.
    SleepRecord longSleep;
    TaskHandle handle = spawn(queue, sleepOnce(&longSleep, 1h));
    settle(queue);
    handle.cancel();
    ASSERT_TRUE(eventually([&] { return handle.isFinished(); }));
    EXPECT_TRUE(longSleep.cancelled);
}

TEST(RunLoopRealTime, DrainWhenIdleReturnsAtOnceAndNothingRunsAfterwards) {
    SerialQueue queue("test drain");
    std::atomic<int> ran{0};
    // Pending, and far beyond any scheduling delay: the drain must not wait for it.
    queue.scheduleAt(queue.now() + 1h, 0s, [&](bool cancelled) {
        if (!cancelled) ran++;
    });
    settle(queue);
    EXPECT_TRUE(queue.drain(generous));
    queue.post([&] { ran++; });
    queue.scheduleAt(queue.now(), 0s, [&](bool) { ran++; });
    const auto wakesBefore = queue.statistics().wakes;
    std::this_thread::sleep_for(100ms);  // past both deadlines
    EXPECT_EQ(ran.load(), 0);
    // Due timers that are never taken must not keep the kernel timer firing.
    EXPECT_LE(queue.statistics().wakes - wakesBefore, 4u);
    EXPECT_TRUE(queue.drain(0s)) << "a second drain finds the loop idle";
}

TEST(RunLoopRealTime, DrainWaitsForTheWorkInHandUpToTheTimeout) {
    SerialQueue queue("test busy");
    std::binary_semaphore started(0);
    std::binary_semaphore release(0);
    std::atomic<bool> finished{false};
    std::atomic<bool> laterJobRan{false};
    queue.post([&] {
        started.release();
        (void)release.try_acquire_for(generous);
        finished = true;
    });
    ASSERT_TRUE(started.try_acquire_for(generous));
    queue.post([&] { laterJobRan = true; });  // queued behind the busy cycle: never taken

    const ContinuousInstant before = ContinuousClock::now();
    EXPECT_FALSE(queue.drain(20ms));
    EXPECT_GE(ContinuousClock::now() - before, 20ms);
    EXPECT_FALSE(finished);

    // The cycle in hand ends within the timeout of a second drain.
    std::thread releaser([&] {
        std::this_thread::sleep_for(30ms);
        release.release();
    });
    EXPECT_TRUE(queue.drain(generous));
    EXPECT_TRUE(finished);
    releaser.join();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(laterJobRan);
}

TEST(RunLoopRealTime, SerialQueueThreadCarriesItsShortName) {
    SerialQueue queue("a name longer than fifteen bytes");
    std::string comm(64, '\0');
    const std::string path = "/proc/self/task/" + std::to_string(queue.threadID()) + "/comm";
    FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    comm.resize(std::fread(comm.data(), 1, comm.size(), file));
    std::fclose(file);
    EXPECT_EQ(comm, "a name longer t\n");
}

}  // namespace run_loop_real_time_tests
}  // namespace varnel
