/*
 * Tests SimulatedSource as it feeds a MetricsStore on a ManualExecutor. It covers the pre-fill
 * done inside start, when later feeds happen, how an interval change takes effect, pauses for
 * non-positive intervals, repeated start and stop, and destroying the source. The fixture's clock
 * takes wall time from the executor's virtual time, so advance() both fires the timers and moves
 * the dates the source stamps on its batches. store.lastUpdate() and the dates in the CPU history
 * show what was fed and when.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Core/Samples/SimulatedSource.h"
#include "Foundation/ManualExecutor.h"

namespace varnel {
namespace simulated_source_tests {

using std::chrono::milliseconds;
using std::chrono::seconds;

/// A store fed on a manual executor whose wall clock moves with the executor's virtual time.
struct SimulatedSourceTests : ::testing::Test {
    ManualExecutor executor;
    // This is declared after executor so that it is initialized from an executor that already
    // exists; reordering the two would read an unconstructed member.
    const ContinuousInstant start = executor.now();
    MetricsStore store;

    // Wall time is a fixed base plus the virtual time passed since the fixture was built.
    Date now() const {
        return Date(seconds(1'800'000'000)) +
               std::chrono::duration_cast<Date::duration>(executor.now() - start);
    }

    // Every source uses seed 3 with a battery. The clock lambda captures this, so a source must
    // not outlive the fixture.
    std::unique_ptr<SimulatedSource> makeSource(Duration interval) {
        return std::make_unique<SimulatedSource>(store, interval,
                                                 SimulatedSampleGenerator(3, true, std::nullopt), executor,
                                                 [this] { return now(); });
    }

    // Lets every ended feeding free itself: work left queued would keep its frame allocated.
    void TearDown() override { executor.runUntilIdle(); }

    /// The dates of the CPU history's points, gap points left out.
    std::vector<Date> cpuHistoryDates() const {
        std::vector<Date> dates;
        for (const auto& point : store.cpuHistory().live()) {
            // Gap points have no value and are skipped.
            if (point.value) dates.push_back(point.timestamp);
        }
        return dates;
    }
};

TEST_F(SimulatedSourceTests, PrefillIsSpacedByTheWholeSecondsOfTheIntervalAtLeastOne) {
    const struct {
        Duration interval;
        seconds spacing;
    } cases[] = {
        {milliseconds(500), seconds(1)}, {milliseconds(2500), seconds(2)}, {seconds(-3), seconds(1)}};
    for (const auto& c : cases) {
        // The store is shared across cases, so it is reset before each one.
        store.reset();
        const auto source = makeSource(c.interval);
        source->start(30);
        const std::vector<Date> dates = cpuHistoryDates();
        ASSERT_EQ(dates.size(), 30u);
        for (std::size_t i = 0; i < dates.size(); ++i) {
            // The pre-fill ends one spacing before now: the i-th of 30 dates is now − (30 − i) ×
            // spacing.
            EXPECT_EQ(dates[i], now() - static_cast<int>(30 - i) * c.spacing);
        }
        EXPECT_EQ(store.lastUpdate(), now() - c.spacing);
        EXPECT_FALSE(store.processes()) << "the pre-filled batches carry no processes";
        // Lets the ended feeding free itself before the next case replaces the source.
        executor.runUntilIdle();
    }
}

TEST_F(SimulatedSourceTests, FeedsEveryIntervalReadingItAnewEachPause) {
    const auto source = makeSource(milliseconds(2500));
    source->start(0);
    EXPECT_FALSE(store.lastUpdate()) << "nothing pre-filled, nothing fed inside start";

    // The first live feed runs on the executor, then waits on a single timer.
    executor.runUntilIdle();
    EXPECT_EQ(store.lastUpdate(), now());
    EXPECT_TRUE(store.processes());
    EXPECT_EQ(executor.timerCount(), 1u);

    const Date firstFeed = now();
    executor.advance(milliseconds(2499));
    EXPECT_EQ(store.lastUpdate(), firstFeed);
    executor.advance(milliseconds(1));
    EXPECT_EQ(store.lastUpdate(), now());

    source->setInterval(seconds(10));  // the pause already under way keeps its length
    executor.advance(milliseconds(2500));
    const Date thirdFeed = now();
    EXPECT_EQ(store.lastUpdate(), thirdFeed);
    executor.advance(milliseconds(9999));
    EXPECT_EQ(store.lastUpdate(), thirdFeed);
    executor.advance(milliseconds(1));
    EXPECT_EQ(store.lastUpdate(), now());
    // Four points: the feeds at 0 s, 2.5 s, 5 s and 15 s.
    EXPECT_EQ(cpuHistoryDates().size(), 4u);
}

TEST_F(SimulatedSourceTests, ANonPositiveIntervalPausesOneSecondInsteadOfSpinning) {
    for (const Duration interval : {Duration::zero(), Duration(-seconds(5))}) {
        const auto source = makeSource(interval);
        source->start(0);
        executor.runUntilIdle();  // returns only if the feeding waits on a timer
        const Date firstFeed = now();
        EXPECT_EQ(store.lastUpdate(), firstFeed);
        executor.advance(milliseconds(999));
        EXPECT_EQ(store.lastUpdate(), firstFeed);
        executor.advance(milliseconds(1));
        EXPECT_EQ(store.lastUpdate(), now());
        // Stopped so that the next interval's source is the only one feeding.
        source->stop();
    }
}

TEST_F(SimulatedSourceTests, StartWhileFeedingChangesNothingAndStopEndsTheFeeding) {
    const auto source = makeSource(seconds(2));
    source->start(5);
    executor.runUntilIdle();
    // Five pre-filled points plus the first live feed.
    ASSERT_EQ(cpuHistoryDates().size(), 6u);

    source->start(5);
    executor.runUntilIdle();
    EXPECT_EQ(cpuHistoryDates().size(), 6u);
    EXPECT_EQ(executor.timerCount(), 1u);

    source->stop();
    executor.runUntilIdle();
    EXPECT_EQ(executor.timerCount(), 0u);
    const Date lastFeed = *store.lastUpdate();
    executor.advance(seconds(60));
    EXPECT_EQ(store.lastUpdate(), lastFeed);
    source->stop();  // stopping an idle source does nothing

    // A later start pre-fills and feeds again.
    source->start(3);
    // The pre-fill is written synchronously and is spaced by the interval's 2 s.
    EXPECT_EQ(store.lastUpdate(), now() - seconds(2));
    // The earlier six points are kept, and the three new ones are added to them.
    EXPECT_EQ(cpuHistoryDates().size(), 9u);
    executor.runUntilIdle();
    EXPECT_EQ(store.lastUpdate(), now());
    EXPECT_EQ(executor.timerCount(), 1u);
}

TEST_F(SimulatedSourceTests, DestroyingTheSourceEndsTheFeeding) {
    // Destroyed while sleeping, and destroyed before the feeding's first step ran.
    for (const bool started : {true, false}) {
        store.reset();
        auto source = makeSource(seconds(2));
        source->start(2);
        if (started) executor.runUntilIdle();
        const std::optional<Date> lastUpdate = store.lastUpdate();
        // Whether the feeding is asleep on its timer or has not yet run a step, dropping the
        // source must leave no timer or job behind.
        source.reset();
        executor.runUntilIdle();
        EXPECT_EQ(executor.timerCount(), 0u);
        EXPECT_EQ(executor.jobCount(), 0u);
        executor.advance(seconds(30));
        EXPECT_EQ(store.lastUpdate(), lastUpdate);
    }
}

}  // namespace simulated_source_tests
}  // namespace varnel
