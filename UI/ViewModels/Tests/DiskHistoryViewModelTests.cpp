#include "UI/ViewModels/DiskHistoryViewModel.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Foundation/Observation.h"

namespace varnel {
namespace {

TEST(DiskHistoryViewModel, StartsUnavailableWithNothingRequested) {
    DiskHistoryViewModel disk;
    EXPECT_FALSE(disk.isAvailable());
    EXPECT_TRUE(disk.isStorageUsable());
    EXPECT_FALSE(disk.isEnabled());
    EXPECT_FALSE(disk.showsLongRanges());
    EXPECT_TRUE(disk.requests().empty());
    EXPECT_TRUE(disk.loaded().empty());
    EXPECT_TRUE(disk.reading().empty());
}

TEST(DiskHistoryViewModel, RangeOfAChartOnlyWhileLongRangesShow) {
    DiskHistoryViewModel disk;
    disk.select(LongHistoryRange::sevenDays, "cpu", {"cpu.user"});
    EXPECT_EQ(disk.range("cpu"), std::nullopt);  // not available yet
    disk.setIsAvailable(true);
    disk.setIsEnabled(true);
    disk.select(LongHistoryRange::sevenDays, "cpu", {"cpu.user"});
    EXPECT_EQ(disk.range("cpu"), LongHistoryRange::sevenDays);
    EXPECT_EQ(disk.range("memory"), std::nullopt);
    disk.setIsStorageUsable(false);
    EXPECT_EQ(disk.range("cpu"), std::nullopt);
}

TEST(DiskHistoryViewModel, SelectAnnouncesOnlyARealChangeOfTheRequests) {
    DiskHistoryViewModel disk;
    int changes = 0;
    const Observation observation = Observation::rearming([&] { (void)disk.requests(); }, [&] { ++changes; });
    const std::vector<std::string> ids{"cpu.user", "cpu.system"};
    struct Step {
        std::optional<LongHistoryRange> range;
        const char* chart;
        std::vector<std::string> ids;
        int changes;  // counted so far
    };
    const std::vector<Step> steps{
        {std::nullopt, "cpu", ids, 0},                  // none for a chart without a request
        {LongHistoryRange::thirtyDays, "cpu", ids, 1},  //
        {LongHistoryRange::thirtyDays, "cpu", ids, 1},  // the same again
        {LongHistoryRange::thirtyDays, "cpu", {"cpu.system", "cpu.user"}, 2},  // other order
        {LongHistoryRange::sevenDays, "cpu", {"cpu.system", "cpu.user"}, 3},
        {std::nullopt, "cpu", {}, 4},  // removed
    };
    for (const Step& step : steps) {
        disk.select(step.range, step.chart, step.ids);
        EXPECT_EQ(changes, step.changes);
    }
    EXPECT_TRUE(disk.requests().empty());
    disk.closeCharts();  // nothing to close
    EXPECT_EQ(changes, 4);
    disk.select(LongHistoryRange::sevenDays, "memory", {"memory.used"});
    disk.setIsEnabled(false);  // already false: still closes the charts
    EXPECT_EQ(changes, 6);
    EXPECT_TRUE(disk.requests().empty());
}

}  // namespace
}  // namespace varnel
