// The sampling thread on real time. Bounds are one-sided and generous.
#include "Core/Sampling/SamplingThread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Sleep.h"
#include "Foundation/TaskHandle.h"

namespace varnel {
namespace sampling_thread_real_time_tests {

using namespace std::chrono_literals;

constexpr auto generous = 10s;

std::string threadComm(pid_t tid) {
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/comm";
    std::string comm(64, '\0');
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return {};
    comm.resize(std::fread(comm.data(), 1, comm.size(), file));
    std::fclose(file);
    return comm;
}

TEST(SamplingThreadRealTime, SharedInstanceIsMadeOnceAndNamedAndNiced) {
    std::vector<SamplingThread*> seen(4, nullptr);
    std::vector<std::thread> users;
    for (auto& slot : seen)
        users.emplace_back([&slot] { slot = &SamplingThread::shared(); });
    for (auto& user : users)
        user.join();
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [&](SamplingThread* s) { return s == seen.front(); }));

    SamplingThread& thread = SamplingThread::shared();
    EXPECT_EQ(threadComm(thread.threadID()), "Varnel sampling\n");
    errno = 0;
    const int processNice = getpriority(PRIO_PROCESS, 0);
    const int threadNice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread.threadID()));
    ASSERT_EQ(errno, 0);
    EXPECT_EQ(threadNice, std::min(processNice + SamplingThread::niceness, 19));
}

struct PassLog {
    std::mutex mutex;
    std::vector<std::string> events;
    void add(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return events;
    }
};

// A pass: read, settle without cancellation, read again. Publishes the settle's deadline and
// notes when it really ended.
struct SettleTimes {
    std::atomic<ContinuousInstant> deadline{};
    std::atomic<ContinuousInstant> ended{};
};

Task<> pass(PassLog* log, std::binary_semaphore* settling, SettleTimes* times) {
    Executor& executor = co_await currentExecutor();
    log->add("pass starts");
    times->deadline = executor.now() + 200ms;
    settling->release();
    co_await sleepUncancellable(times->deadline.load());
    times->ended = ContinuousClock::now();
    log->add("pass ends");
}

TEST(SamplingThreadRealTime, CommandsRunDuringASettleThatCancellationDoesNotCut) {
    SamplingThread thread;
    PassLog log;
    std::binary_semaphore settling(0);
    SettleTimes times;
    TaskHandle handle = spawn(thread, pass(&log, &settling, &times));
    ASSERT_TRUE(settling.try_acquire_for(generous));
    const ContinuousInstant postedAt = ContinuousClock::now();
    thread.post([&] { log.add("command"); });
    handle.cancel();  // a stop during the settle: the pass still completes
    ASSERT_TRUE([&] {
        for (auto end = ContinuousClock::now() + generous; ContinuousClock::now() < end;) {
            if (handle.isFinished()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }());
    // Only the order of what happened is checked: a command posted before the settle's deadline
    // is taken no later than the cycle that finds the deadline due, whose timers resume the pass
    // in a later cycle. A test thread delayed past the deadline sees the other order.
    std::vector<std::string> expected{"pass starts", "command", "pass ends"};
    if (postedAt >= times.deadline.load()) expected = {"pass starts", "pass ends", "command"};
    for (auto end = ContinuousClock::now() + generous;
         log.snapshot().size() < 3 && ContinuousClock::now() < end;) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(log.snapshot(), expected);
    EXPECT_GE(times.ended.load(), times.deadline.load()) << "the cancel cut the settle short";
}

// The worker loop's shape: sleep with leeway until cancelled.
Task<> loop(std::atomic<int>* rounds) {
    Executor& executor = co_await currentExecutor();
    while (co_await sleepUntil(executor.now() + 5ms, 2ms))
        rounds->fetch_add(1);
}

TEST(SamplingThreadRealTime, DrainAtExitLetsTheRunningCycleFinishAndStopsEverythingElse) {
    SamplingThread thread;
    std::atomic<int> rounds{0};
    TaskHandle looping = spawn(thread, loop(&rounds));
    for (auto end = ContinuousClock::now() + generous; rounds < 3 && ContinuousClock::now() < end;) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(rounds.load(), 3);
    looping.cancel();  // as the engine's stop does before it drains
    for (auto end = ContinuousClock::now() + generous;
         !looping.isFinished() && ContinuousClock::now() < end;) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(looping.isFinished());

    // Pending across the drain, due long after it: never taken whatever the scheduling delay.
    std::atomic<bool> laterTimerFired{false};
    thread.scheduleAt(thread.now() + 1h, 0s, [&](bool cancelled) { laterTimerFired = !cancelled; });
    std::binary_semaphore inPass(0);
    std::atomic<bool> passDone{false};
    thread.post([&] {
        inPass.release();
        std::this_thread::sleep_for(30ms);
        passDone = true;
    });
    ASSERT_TRUE(inPass.try_acquire_for(generous));
    EXPECT_TRUE(thread.drain(generous));
    EXPECT_TRUE(passDone) << "drain returns only after the pass in hand";
    std::atomic<bool> timerFired{false};
    thread.scheduleAt(thread.now(), 0s, [&](bool cancelled) { timerFired = !cancelled; });
    std::atomic<bool> commandRan{false};
    thread.post([&] { commandRan = true; });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(timerFired) << "a due timer is never taken after the drain";
    EXPECT_FALSE(commandRan);
    EXPECT_FALSE(laterTimerFired);
}

}  // namespace sampling_thread_real_time_tests
}  // namespace varnel
