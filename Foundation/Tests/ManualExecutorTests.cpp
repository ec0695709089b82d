/*
 * Exercises ManualExecutor as a deterministic executor: posted jobs run only inside runUntilIdle,
 * and virtual time moves only through advance, advanceTo and advanceToNextTimer, which fire due
 * timers in deadline order. Timer callbacks receive a bool saying whether they were cancelled, and
 * the tests expect each timer to resolve once, either fired or cancelled. A successful drain shuts
 * the executor so that later posts and timers never run, and isCurrent is true only inside that
 * executor's own work.
 */
#include "Foundation/ManualExecutor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel {
namespace manual_executor_tests {

using namespace std::chrono_literals;

TEST(ManualExecutor, RunsJobsInOrderOnlyWhenAsked) {
    ManualExecutor executor;
    std::vector<std::string> ran;
    // The job posted from inside "a" is queued behind "b", so the order is a, b, c and
    // runUntilIdle counts all three.
    executor.post([&] {
        ran.push_back("a");
        executor.post([&] { ran.push_back("c"); });  // posted by a job: after those already queued
    });
    executor.post([&] { ran.push_back("b"); });
    EXPECT_TRUE(ran.empty());
    // Only the two outer jobs exist before running; the nested one is posted later.
    EXPECT_EQ(executor.jobCount(), 2u);

    EXPECT_EQ(executor.runUntilIdle(), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(executor.jobCount(), 0u);
}

TEST(ManualExecutor, AdvancingFiresTimersInDeadlineOrderAtTheirDeadline) {
    ManualExecutor executor;
    const ContinuousInstant start = executor.now();
    std::vector<std::pair<std::string, Duration>> fired;
    // record returns a callback that captures its own copy of the name; fired stores the elapsed
    // virtual time, so each firing can be checked against its deadline.
    auto record = [&](std::string name) {
        return [&, name](bool cancelled) {
            EXPECT_FALSE(cancelled);
            fired.emplace_back(name, executor.now() - start);
        };
    };
    executor.scheduleAt(start + 30ms, 1s, record("late"));
    // The two timers with equal deadlines are expected to fire in the order they were scheduled.
    executor.scheduleAt(start + 10ms, 0s, record("first tie"));
    executor.scheduleAt(start + 10ms, 0s, record("second tie"));
    // A deadline already past fires on the next advance and is recorded at 0ms rather than -5ms.
    executor.scheduleAt(start - 5ms, 0s, record("past"));
    executor.scheduleAt(start + 40ms, 0s, record("beyond"));

    // Advancing 35ms fires the four timers due by then, while "beyond" at 40ms stays pending.
    executor.advance(35ms);
    const std::vector<std::pair<std::string, Duration>> expected{
        {"past", 0ms}, {"first tie", 10ms}, {"second tie", 10ms}, {"late", 30ms}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(executor.now(), start + 35ms);
    EXPECT_EQ(executor.timerCount(), 1u);
    EXPECT_EQ(executor.nextDeadline(), start + 40ms);

    // advanceToNextTimer jumps now to the next deadline and fires that timer, then returns false
    // once no timer remains.
    EXPECT_TRUE(executor.advanceToNextTimer());
    EXPECT_EQ(executor.now(), start + 40ms);
    EXPECT_FALSE(executor.advanceToNextTimer());
    EXPECT_EQ(executor.nextDeadline(), std::nullopt);
}

TEST(ManualExecutor, TimersDueTogetherFireBeforeTheJobsTheyPost) {
    // Like a cycle of the real loop: every timer due at one instant resolves before any
    // continuation runs, so a continuation cannot cancel a timer due at the same instant.
    ManualExecutor executor;
    const ContinuousInstant at = executor.now() + 1s;
    std::vector<std::string> events;
    // The id is assigned before either timer fires, so the posted job reads the real id through
    // its reference capture.
    TimerID second = 0;
    executor.scheduleAt(at, 0s, [&](bool) {
        events.push_back("first fired");
        executor.post([&] { events.push_back(executor.cancelTimer(second) ? "cancelled" : "too late"); });
    });
    second = executor.scheduleAt(
        at, 0s, [&](bool cancelled) { events.push_back(cancelled ? "second cancelled" : "second fired"); });
    executor.advanceTo(at);
    EXPECT_EQ(events, (std::vector<std::string>{"first fired", "second fired", "too late"}));
}

TEST(ManualExecutor, CancelResolvesOnceAndReportsWhetherItDid) {
    ManualExecutor executor;
    int cancels = 0;
    int fires = 0;
    const TimerID id = executor.scheduleAt(executor.now() + 1s, 0s,
                                           [&](bool cancelled) { (cancelled ? cancels : fires)++; });
    // Only the first cancel reports success; a repeat or an unknown id returns false, and the
    // callback sees cancelled true exactly once.
    EXPECT_TRUE(executor.cancelTimer(id));
    EXPECT_FALSE(executor.cancelTimer(id));
    EXPECT_FALSE(executor.cancelTimer(id + 100));
    executor.advance(2s);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(fires, 0);
    EXPECT_EQ(executor.timerCount(), 0u);

    const TimerID fired =
        executor.scheduleAt(executor.now(), 0s, [&](bool cancelled) { (cancelled ? cancels : fires)++; });
    // advance(0s) still fires a timer due at now, after which its id can no longer be cancelled.
    executor.advance(0s);
    EXPECT_FALSE(executor.cancelTimer(fired));
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(fires, 1);
}

TEST(ManualExecutor, DrainedExecutorRunsNothingMore) {
    ManualExecutor executor;
    int ran = 0;
    executor.post([&] { ran++; });
    executor.scheduleAt(executor.now() + 1s, 0s, [&](bool) { ran++; });
    // Neither the queued job nor the pending timer ever calls back, so draining discards both.
    EXPECT_TRUE(executor.drain(0s));  // idle: at once, with no timeout needed
    executor.post([&] { ran++; });
    executor.advance(2s);
    EXPECT_EQ(executor.runUntilIdle(), 0u);
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(executor.drain(0s));  // and again after a drain
}

TEST(ManualExecutor, IsCurrentOnlyInsideItsOwnWork) {
    ManualExecutor executor;
    ManualExecutor other;
    std::vector<bool> seen;
    executor.post([&] {
        // isCurrent is per executor: the other one reports false even inside this executor's job.
        seen.push_back(executor.isCurrent());
        seen.push_back(other.isCurrent());
        EXPECT_FALSE(executor.drain(1s));  // refused on its own thread: it would wait for itself
    });
    // Outside runUntilIdle the calling thread is not running the executor's work.
    EXPECT_FALSE(executor.isCurrent());
    executor.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

}  // namespace manual_executor_tests
}  // namespace varnel
