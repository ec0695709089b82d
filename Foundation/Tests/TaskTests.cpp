/*
 * Runs coroutine Tasks on ManualExecutor, whose virtual clock moves only when a test calls
 * advance(). The tests check when sleeps resume, how a TaskHandle's cancellation reaches sleeps
 * and awaited tasks, and that awaited tasks start inline and return values. They also check that
 * resumeOn moves a task between executors. Each test spawns a task, steps it with runUntilIdle,
 * which runs the queued jobs, and with advance, which moves time and fires due timers. It then
 * reads what the coroutine wrote through a Log pointer.
 */
#include "Foundation/Task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/ManualExecutor.h"
#include "Foundation/ResumeOn.h"
#include "Foundation/Sleep.h"
#include "Foundation/TaskHandle.h"

namespace varnel {
namespace task_tests {

using namespace std::chrono_literals;

// What a test task reports back; lives in the test, passed by pointer (coroutines capture nothing).
struct Log {
    std::vector<std::string> events;
    // Set from the sleep's result: true when it came back without a value, which these tests treat
    // as cancelled.
    std::optional<bool> cancelled;  // outcome of the last cancellable sleep
    std::optional<ContinuousInstant> resumedAt;
};

// Sleeps `delay` from the current virtual time with the given leeway, then logs whether the sleep
// was cancelled and the time it resumed at.
Task<> sleeper(Log* log, Duration delay, Duration leeway) {
    Executor& executor = co_await currentExecutor();
    const auto result = co_await sleepUntil(executor.now() + delay, leeway);
    log->cancelled = !result.has_value();
    log->resumedAt = executor.now();
}

TEST(Task, SleepingTaskResumesOnlyWhenVirtualTimePassesItsDeadline) {
    ManualExecutor executor;
    Log log;
    const ContinuousInstant start = executor.now();
    TaskHandle handle = spawn(executor, sleeper(&log, 2s, 500ms));
    EXPECT_EQ(executor.jobCount(), 1u);  // spawning only posts the first step
    executor.runUntilIdle();
    EXPECT_EQ(executor.timerCount(), 1u);
    // The leeway does not move the deadline earlier: the timer is due at start + 2 s, not at start
    // + 1.5 s.
    EXPECT_EQ(executor.nextDeadline(), start + 2s);

    executor.advance(2s - 1ns);
    EXPECT_FALSE(log.resumedAt.has_value());
    EXPECT_FALSE(handle.isFinished());

    // The resumed step runs within advance() itself, with no runUntilIdle needed, and the timer is
    // gone afterwards.
    executor.advance(1ns);
    EXPECT_EQ(log.resumedAt, start + 2s);
    EXPECT_EQ(log.cancelled, false);
    EXPECT_TRUE(handle.isFinished());
    EXPECT_EQ(executor.timerCount(), 0u);
}

TEST(Task, CancellingASleepingTaskEndsItsSleepAndRemovesTheTimer) {
    ManualExecutor executor;
    Log log;
    TaskHandle handle = spawn(executor, sleeper(&log, 1h, 0s));
    executor.runUntilIdle();
    ASSERT_EQ(executor.timerCount(), 1u);

    handle.cancel();
    // Cancelling removes the timer at once, while the task's resumption waits in the job queue.
    EXPECT_EQ(executor.timerCount(), 0u);
    EXPECT_FALSE(log.resumedAt.has_value()) << "the resumption is posted, never run inline";
    executor.runUntilIdle();
    EXPECT_EQ(log.cancelled, true);
    EXPECT_EQ(log.resumedAt, executor.now()) << "no virtual time passed";
    EXPECT_TRUE(handle.isFinished());

    handle.cancel();  // again, and after the end: nothing happens
    // The second cancel posts nothing, so runUntilIdle is expected to report 0.
    EXPECT_EQ(executor.runUntilIdle(), 0u);
}

TEST(Task, CancellationAfterTheTimerFiredDoesNotChangeTheOutcome) {
    ManualExecutor executor;
    Log log;
    TaskHandle handle = spawn(executor, sleeper(&log, 1s, 0s));
    executor.runUntilIdle();
    // A timer added after the sleep's and due with it resolves after it in the same turn, so
    // this cancel comes after the sleep's timer fired but before the task resumed.
    executor.scheduleAt(executor.now() + 1s, 0s, [&](bool) { handle.cancel(); });
    executor.advance(1s);
    // The handle reads as cancelled, yet the sleep had already resolved with a value, so the task
    // saw no cancellation.
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_EQ(log.cancelled, false);
}

// `self` must point to the task's own handle. The caller assigns it after spawn(), which only
// posts the first step, so the handle holds the task before the body runs.
Task<> sleepsAfterCancel(Log* log, TaskHandle* self) {
    Executor& executor = co_await currentExecutor();
    self->cancel();  // the owner cancels while the task runs
    const auto result = co_await sleepUntil(executor.now() + 1s, 0s);
    log->cancelled = !result.has_value();
    log->events.push_back((co_await cancellationToken()).stop_requested() ? "token cancelled" : "token live");
}

TEST(Task, SleepStartedWhenAlreadyCancelledFailsAtOnceWithoutATimer) {
    ManualExecutor executor;
    Log log;
    TaskHandle handle;
    handle = spawn(executor, sleepsAfterCancel(&log, &handle));
    std::size_t timersSeen = 0;
    executor.runUntilIdle();
    timersSeen = executor.timerCount();
    // A sleep begun after cancellation fails without ever registering a timer.
    EXPECT_EQ(timersSeen, 0u);
    EXPECT_EQ(log.cancelled, true);
    EXPECT_EQ(log.events, (std::vector<std::string>{"token cancelled"}));
    EXPECT_TRUE(handle.isFinished());
}

// The 250 ms settle cannot be cut short. The 10 s sleep after it starts already cancelled if a
// cancel arrived during the settle.
Task<> settleThenSleep(Log* log) {
    Executor& executor = co_await currentExecutor();
    log->events.push_back("settle");
    co_await sleepUncancellable(executor.now() + 250ms);
    log->events.push_back("settled");
    const auto result = co_await sleepUntil(executor.now() + 10s, 1s);
    log->events.push_back(result ? "slept" : "sleep cancelled");
}

TEST(Task, JobsRunDuringAnUncancellableSettleWhichIgnoresCancellation) {
    ManualExecutor executor;
    Log log;
    TaskHandle handle = spawn(executor, settleThenSleep(&log));
    executor.runUntilIdle();
    // Commands posted during the settle run while the task waits.
    executor.post([&] { log.events.push_back("command"); });
    executor.post([&] { handle.cancel(); });
    executor.runUntilIdle();
    // The cancel left the uncancellable settle's timer in place.
    EXPECT_EQ(executor.timerCount(), 1u) << "the settle's timer stays";

    executor.advance(250ms);
    // "command" ran while the task waited, and the cancel made the following 10 s sleep fail at
    // once, within the same advance().
    EXPECT_EQ(log.events, (std::vector<std::string>{"settle", "command", "settled", "sleep cancelled"}));
    EXPECT_TRUE(handle.isFinished());
    EXPECT_EQ(executor.timerCount(), 0u);
}

// Returns twice its value after one second of uncancellable sleep, e.g. 1 gives 2 and 2 gives 4,
// so middle() yields "6".
Task<int> child(Log* log, int value) {
    log->events.push_back("child " + std::to_string(value));
    Executor& executor = co_await currentExecutor();
    co_await sleepUncancellable(executor.now() + 1s);
    co_return value * 2;
}

Task<std::string> middle(Log* log) {
    const int a = co_await child(log, 1);
    const int b = co_await child(log, 2);
    co_return std::to_string(a + b);
}

Task<> parent(Log* log) {
    log->events.push_back("parent");
    const std::string text = co_await middle(log);
    log->events.push_back("result " + text);
}

TEST(Task, AwaitedTasksStartAtOnceAndReturnTheirValue) {
    ManualExecutor executor;
    Log log;
    TaskHandle handle = spawn(executor, parent(&log));
    executor.post([&] { log.events.push_back("queued job"); });
    executor.runUntilIdle();
    // The child started inside the parent's step, before the job queued after it.
    EXPECT_EQ(log.events, (std::vector<std::string>{"parent", "child 1", "queued job"}));
    // The first advance fires child 1's timer, and child 2 then sets a new timer one second on;
    // the second advance fires that timer and ends the chain.
    executor.advance(1s);
    executor.advance(1s);
    EXPECT_EQ(log.events.back(), "result 6");
    EXPECT_TRUE(handle.isFinished());
}

Task<> cancellableChild(Log* log) {
    Executor& executor = co_await currentExecutor();
    const auto result = co_await sleepUntil(executor.now() + 1h, 0s);
    log->events.push_back(result ? "child slept" : "child cancelled");
}

Task<> parentOfCancellable(Log* log) {
    co_await cancellableChild(log);
    log->events.push_back("parent continues");
}

TEST(Task, CancellingTheOwnerCancelsTheAwaitedTask) {
    ManualExecutor executor;
    Log log;
    TaskHandle handle = spawn(executor, parentOfCancellable(&log));
    executor.runUntilIdle();
    handle.cancel();
    executor.runUntilIdle();
    // The child sees the cancel as a failed sleep and returns normally, so the parent goes on
    // rather than being stopped.
    EXPECT_EQ(log.events, (std::vector<std::string>{"child cancelled", "parent continues"}));
    EXPECT_TRUE(handle.isFinished());
}

TEST(Task, DestroyingTheHandleCancelsTheTask) {
    ManualExecutor executor;
    Log log;
    {
        TaskHandle handle = spawn(executor, sleeper(&log, 1h, 0s));
        executor.runUntilIdle();
    }
    // Destroying the handle cancelled the task; this turn runs the posted resumption.
    executor.runUntilIdle();
    EXPECT_EQ(log.cancelled, true);
    EXPECT_EQ(executor.timerCount(), 0u);
}

Task<> tokenReporter(Log* log) {
    const CancellationToken token = co_await cancellationToken();
    log->events.push_back(token.stop_requested() ? "cancelled" : "running");
    Executor& executor = co_await currentExecutor();
    const auto result = co_await sleepUntil(executor.now() + 1s, 0s);
    log->events.push_back(result ? "slept" : "woken by cancel");
}

// Spawn states and frames are recycled: a task spawned after others ended (cancelled or not, their
// handles dropped or kept) starts uncancelled, and cancelling it reaches no other task.
TEST(Task, EachSpawnedTaskHasItsOwnCancellationWhateverEndedBeforeIt) {
    ManualExecutor executor;
    Log log;
    TaskHandle cancelled = spawn(executor, tokenReporter(&log));
    executor.runUntilIdle();
    cancelled.cancel();
    executor.runUntilIdle();
    // Drops the handle of the ended task, so what it held can be recycled for the spawns below.
    cancelled = TaskHandle();
    for (int i = 0; i < 3; ++i) {
        TaskHandle finished = spawn(executor, tokenReporter(&log));
        executor.runUntilIdle();
        executor.advance(1s);
        EXPECT_TRUE(finished.isFinished());
    }
    TaskHandle first = spawn(executor, tokenReporter(&log));
    TaskHandle second = spawn(executor, tokenReporter(&log));
    executor.runUntilIdle();
    first.cancel();
    executor.runUntilIdle();
    executor.advance(1s);
    EXPECT_FALSE(second.isCancelled());
    // Reading the log: the cancelled first task, then three tasks that slept in full. Then the
    // pair both start "running", the first is cancelled, and the second sleeps through.
    EXPECT_EQ(log.events, (std::vector<std::string>{"running", "woken by cancel", "running", "slept",
                                                    "running", "slept", "running", "slept", "running",
                                                    "running", "woken by cancel", "slept"}));
}

Task<int> hop(Log* log, ManualExecutor* other) {
    // Resuming on `other` is posted there, so the home executor's queue alone never runs this
    // step.
    co_await resumeOn(*other);
    log->events.push_back(other->isCurrent() ? "on other" : "not on other");
    co_await sleepUncancellable((co_await currentExecutor()).now() + 1s);  // a timer of `other`
    co_return 7;
}

Task<> hopper(Log* log, ManualExecutor* home, ManualExecutor* other) {
    const int value = co_await hop(log, other);
    log->events.push_back(home->isCurrent() ? "back home " + std::to_string(value) : "not home");
}

TEST(Task, ResumeOnMovesTheTaskAndItsEndReturnsToTheAwaitersExecutor) {
    ManualExecutor home;
    ManualExecutor other;
    Log log;
    TaskHandle handle = spawn(home, hopper(&log, &home, &other));
    home.runUntilIdle();
    EXPECT_TRUE(log.events.empty());
    other.runUntilIdle();
    EXPECT_EQ(log.events, (std::vector<std::string>{"on other"}));
    EXPECT_EQ(home.timerCount(), 0u);
    EXPECT_EQ(other.timerCount(), 1u);
    other.advance(1s);
    // Ending on `other` posts the awaiter's continuation to `home`, where it runs only at home's
    // next runUntilIdle.
    EXPECT_EQ(log.events.size(), 1u) << "the awaiter resumes on its own executor";
    home.runUntilIdle();
    EXPECT_EQ(log.events, (std::vector<std::string>{"on other", "back home 7"}));
    EXPECT_TRUE(handle.isFinished());
}

TEST(Task, NegativeLeewayAndPastDeadlineResumeAtTheNextTurn) {
    ManualExecutor executor;
    Log log;
    // A deadline 5 s in the past with negative leeway still goes through a timer. runUntilIdle
    // does not fire it, but advance(0s) does.
    TaskHandle handle = spawn(executor, sleeper(&log, -5s, -1s));
    executor.runUntilIdle();
    EXPECT_FALSE(log.resumedAt.has_value());
    executor.advance(0s);
    EXPECT_EQ(log.cancelled, false);
    EXPECT_TRUE(handle.isFinished());
}

}  // namespace task_tests
}  // namespace varnel
