/*
 * Checks the store that previewMetricsStore builds: how many points its histories get, how far
 * apart they are, and how they relate to the store's last update. It also checks the battery
 * switch, what a negative point count does, and that two builds give the same figures. Each test
 * builds its own store. liveDates reduces a history's live tier to its timestamps, so histories of
 * different value types can be compared as plain date lists.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "Core/Samples/MetricsStorePreview.h"

namespace varnel {
namespace metrics_store_preview_tests {

using std::chrono::seconds;

// Reads the live tier in iteration order, so the returned dates come oldest first, as the spacing
// check below expects.
template <class Value>
std::vector<Date> liveDates(const TieredHistory<Value>& history) {
    std::vector<Date> dates;
    for (const auto& point : history.live())
        dates.push_back(point.timestamp);
    return dates;
}

TEST(MetricsStorePreviewTests, HoldsOneBatchMoreThanTheHistoryPointsTwoSecondsApartEndingNow) {
    const struct {
        int historyPoints;
        std::size_t livePoints;
    } cases[] = {{0, 1}, {30, 31}, {59, 60}, {200, 60}};
    for (const auto& c : cases) {
        // The two clock reads bracket the build, so the store's last update has to fall between
        // them whatever the machine's speed.
        const Date before = std::chrono::system_clock::now();
        const auto store = previewMetricsStore(true, c.historyPoints);
        const Date after = std::chrono::system_clock::now();
        ASSERT_TRUE(store->lastUpdate());
        const Date now = *store->lastUpdate();
        EXPECT_GE(now, before);
        EXPECT_LE(now, after);

        // Every built-in history but the GPU's gets the same points, without gaps.
        const std::vector<Date> dates = liveDates(store->cpuHistory());
        ASSERT_EQ(dates.size(), c.livePoints) << c.historyPoints;
        for (std::size_t i = 0; i < dates.size(); ++i) {
            // Point i lies (count - 1 - i) steps of 2 s before now. With 31 points, dates[0] is
            // now - 60 s and dates[30] is now.
            EXPECT_EQ(dates[i], now - static_cast<int>(dates.size() - 1 - i) * seconds(2));
        }
        EXPECT_EQ(liveDates(store->memoryHistory()), dates);
        EXPECT_EQ(liveDates(store->networkHistory()), dates);
        EXPECT_EQ(liveDates(store->diskHistory()), dates);
        EXPECT_EQ(liveDates(store->batteryHistory()), dates);
        // The GPU history stays empty even though every other history is filled.
        EXPECT_TRUE(store->gpuHistory().live().isEmpty());

        // The minute spans are closed for every minute before the last one sampled.
        const Date first = now - c.historyPoints * seconds(2);
        const auto minute = [](Date date) { return TieredHistory<sampling::CPUUsage>::slotNumber(date, 60); };
        // The hour tier holds one entry per minute slot that was left behind. If first and now
        // fall in slots 5 and 6, one minute is closed. With 0 history points both fall in one slot
        // and the count is 0.
        EXPECT_EQ(store->cpuHistory().hour().count(), minute(now) - minute(first)) << c.historyPoints;

        EXPECT_TRUE(store->processes());
        EXPECT_TRUE(store->battery());
        EXPECT_TRUE(store->unavailableModules().isEmpty());
    }
}

TEST(MetricsStorePreviewTests, WithoutBatteryTheBatteryIsUnavailable) {
    const auto store = previewMetricsStore(false, 10);
    EXPECT_FALSE(store->battery());
    EXPECT_FALSE(store->isAvailable(ModuleID::battery));
    EXPECT_TRUE(store->batteryHistory().live().isEmpty());
    // Leaving out the battery does not shorten the other histories: 10 history points still give
    // 11 live points.
    EXPECT_EQ(store->cpuHistory().live().count(), 11);
}

TEST(MetricsStorePreviewTests, NegativeHistoryPointsLeaveTheStoreEmpty) {
    const auto store = previewMetricsStore(true, -1);
    EXPECT_FALSE(store->lastUpdate());
    EXPECT_FALSE(store->cpu());
    EXPECT_TRUE(store->cpuHistory().live().isEmpty());
}

// Both builds run at different instants, yet the values match point by point, so the figures
// depend only on the point count and not on the clock.
TEST(MetricsStorePreviewTests, SameHistoryPointsGiveTheSameFiguresOnOtherDates) {
    const auto a = previewMetricsStore(true, 20);
    const auto b = previewMetricsStore(true, 20);
    std::vector<sampling::CPUUsage> valuesA;
    std::vector<sampling::CPUUsage> valuesB;
    for (const auto& point : a->cpuHistory().live())
        valuesA.push_back(*point.value);
    for (const auto& point : b->cpuHistory().live())
        valuesB.push_back(*point.value);
    EXPECT_EQ(valuesA, valuesB);
    EXPECT_EQ(a->cpu()->cores, b->cpu()->cores);
    EXPECT_EQ(a->processes()->topByCPU, b->processes()->topByCPU);
    EXPECT_EQ(a->battery()->charge, b->battery()->charge);
}

}  // namespace metrics_store_preview_tests
}  // namespace varnel
