// The summary figures and history layers shared by the network and disks dropdowns.

#include <gtest/gtest.h>

#include "Foundation/LocaleSource.h"
#include "UI/Charts/SavedJoin.h"
#include "UI/Charts/Tests/Support/TestSeries.h"
#include "UI/Dropdown/FlowFigureContent.h"
#include "UI/Dropdown/FlowHistoryLayers.h"
#include "UI/Dropdown/Tests/Support/NarrowSpace.h"
#include "UI/Values/VNColor.h"
#include "UI/ViewModels/DiskHistoryViewModel.h"
#include "UI/ViewModels/DisksViewModel.h"
#include "UI/ViewModels/NetworkViewModel.h"

namespace varnel {
namespace flow_cards_tests {

using std::chrono::minutes;
using testing::at;
using testing::narrow;
using testing::TestSeries;

const Date noon = at(1'700'049'600);  // 2023-11-15 12:00 UTC

// One sample a minute from first to last inclusive, each with the same value and an empty third
// field; noon − 2 min to noon gives 3 samples, noon − 20 min to noon gives 21.
SharedSeries liveFrom(Date first, Date last, double value) {
    std::vector<TestSeries::Sample> samples;
    for (Date t = first; t <= last; t += minutes(1))
        samples.push_back({t, value, {}});
    return std::make_shared<TestSeries>(std::move(samples));
}

// One sample per start, holding 5.0 and 6.0; the fixture saves it under the disks ids as a span 50
// minutes before noon.
SharedSeries spans(std::vector<Date> starts) {
    std::vector<TestSeries::Sample> samples;
    for (Date start : starts)
        samples.push_back({start, 5.0, 6.0});
    return std::make_shared<TestSeries>(std::move(samples), true);
}

// Until hasData is set, even the inbound rate that was set shows a dash; titles, symbols and
// colours do not wait for data.
TEST(FlowSummary, NetworkFiguresInTheUnitAndDashesWithoutData) {
    LocaleSource::current().setLocale("en_US");
    NetworkViewModel model;
    model.setInRate(12'345);
    model.setOutRate(std::nullopt);
    auto before = networkSummaryContent(model, NetworkUnit::bytes);
    EXPECT_EQ(before.first.value, "—") << "a rate without data is not shown";
    EXPECT_EQ(before.first.title, "Download");
    EXPECT_EQ(before.first.symbol, "arrow.down");
    EXPECT_EQ(before.first.color, VNColor::flowInText);
    EXPECT_EQ(before.second.title, "Upload");
    EXPECT_EQ(before.second.symbol, "arrow.up");
    EXPECT_EQ(before.second.color, VNColor::flowOutText);

    model.setHasData(true);
    // 12,345 B/s reads 12.3 KB/s in bytes; in bits it is 12,345 × 8 = 98,760 bit/s, read as 98.8
    // kbit/s. The outbound rate, never set, stays a dash.
    EXPECT_EQ(networkSummaryContent(model, NetworkUnit::bytes).first.value, narrow("12.3␣KB/s"));
    EXPECT_EQ(networkSummaryContent(model, NetworkUnit::bits).first.value, narrow("98.8␣kbit/s"));
    EXPECT_EQ(networkSummaryContent(model, NetworkUnit::bits).second.value, "—");
}

// Disk rates are byte rates with one decimal: 2,500,000 B/s reads 2.5 MB/s and 950 B/s rounds up
// to 1.0 KB/s.
TEST(FlowSummary, DisksFiguresAreByteRates) {
    LocaleSource::current().setLocale("en_US");
    DisksViewModel model;
    model.setReadRate(2'500'000);
    model.setWriteRate(950);
    EXPECT_EQ(disksSummaryContent(model).first.value, "—");
    model.setHasData(true);
    auto content = disksSummaryContent(model);
    EXPECT_EQ(content.first.title, "Read");
    EXPECT_EQ(content.first.symbol, "arrow.down.doc");
    EXPECT_EQ(content.first.value, narrow("2.5␣MB/s"));
    EXPECT_EQ(content.second.title, "Write");
    EXPECT_EQ(content.second.symbol, "square.and.pencil");
    EXPECT_EQ(content.second.value, narrow("1.0␣KB/s"));
}

// Each chart names its own pair of series ids, and the saved history below is looked up by these
// ids.
TEST(FlowHistoryChart, IdentitiesAndFloors) {
    EXPECT_EQ(FlowHistoryChart::network().chartID, "network");
    EXPECT_EQ(FlowHistoryChart::network().seriesIDs,
              (std::array<std::string, 2>{"network.in", "network.out"}));
    EXPECT_EQ(FlowHistoryChart::network().scaleFloor, 100'000);
    EXPECT_EQ(FlowHistoryChart::disks().chartID, "disks");
    EXPECT_EQ(FlowHistoryChart::disks().seriesIDs, (std::array<std::string, 2>{"disks.read", "disks.write"}));
    EXPECT_EQ(FlowHistoryChart::disks().scaleFloor, 1'000'000);
}

class FlowHistoryLayersTest : public ::testing::Test {
protected:
    // Live and hour histories end at noon with inbound at 1 and outbound at 2, so the two layers
    // can be told apart. Only the disks ids get a saved span, and no day history is set.
    void SetUp() override {
        history[HistoryRange::live] = {liveFrom(noon - minutes(2), noon, 1),
                                       liveFrom(noon - minutes(2), noon, 2)};
        history[HistoryRange::hour] = {liveFrom(noon - minutes(20), noon, 1),
                                       liveFrom(noon - minutes(20), noon, 2)};
        disk.setIsAvailable(true);
        disk.setIsEnabled(true);
        disk.setSaved(
            {{"disks.read", spans({noon - minutes(50)})}, {"disks.write", spans({noon - minutes(50)})}});
    }
    std::map<HistoryRange, FlowHistory> history;
    DiskHistoryViewModel disk;
};

// In the live range the layers are the in-memory series themselves, compared by pointer. The
// window is the live window passed in, 120 s.
TEST_F(FlowHistoryLayersTest, LiveRangeJoinsNothingEvenWithSavedSeries) {
    auto layers =
        FlowHistoryLayers::make(history, HistoryRange::live, 120, &disk, FlowHistoryChart::disks(), noon);
    EXPECT_EQ(layers.upper, history[HistoryRange::live].inbound);
    EXPECT_EQ(layers.mirrored, history[HistoryRange::live].outbound);
    EXPECT_EQ(layers.window, 120);
    EXPECT_FALSE(layers.slotCount);
    EXPECT_TRUE(layers.steps.empty());
    EXPECT_FALSE(layers.longChart);
}

// For the hour range both layers become SavedJoin wrappers, the window is 3,600 s and steps are
// drawn.
TEST_F(FlowHistoryLayersTest, HourRangeJoinsSavedSpansOfItsOwnSeriesWithSteps) {
    auto layers =
        FlowHistoryLayers::make(history, HistoryRange::hour, 120, &disk, FlowHistoryChart::disks(), noon);
    EXPECT_NE(dynamic_cast<const SavedJoin*>(layers.upper.get()), nullptr);
    EXPECT_NE(dynamic_cast<const SavedJoin*>(layers.mirrored.get()), nullptr);
    EXPECT_EQ(layers.window, 3600);
    EXPECT_FALSE(layers.steps.empty());
    // The network chart's ids have nothing saved: its series stay the live ones.
    auto network =
        FlowHistoryLayers::make(history, HistoryRange::hour, 120, &disk, FlowHistoryChart::network(), noon);
    EXPECT_EQ(network.upper, history[HistoryRange::hour].inbound);
    EXPECT_TRUE(network.steps.empty());
}

// With a null disk model and no day entry in the history map, both layers are empty series rather
// than null, and the window is still a full day, 86,400 s.
TEST_F(FlowHistoryLayersTest, WithoutDiskOrEntryTheSeriesAreEmpty) {
    auto layers =
        FlowHistoryLayers::make(history, HistoryRange::day, 120, nullptr, FlowHistoryChart::disks(), noon);
    EXPECT_EQ(layers.upper->count(), 0u);
    EXPECT_EQ(layers.mirrored->count(), 0u);
    EXPECT_EQ(layers.window, 86400);
    EXPECT_FALSE(layers.longChart);
}

// Seven days selected for chart id "disks" wins over the hour range passed in: 604,800 s split
// into 84 slots of 7,200 s, no steps, and layers other than the in-memory series.
TEST_F(FlowHistoryLayersTest, SevenDaysTakeTheLongChartWith84SlotsAndNoSteps) {
    disk.select(LongHistoryRange::sevenDays, "disks", {"disks.read", "disks.write"});
    auto layers =
        FlowHistoryLayers::make(history, HistoryRange::hour, 120, &disk, FlowHistoryChart::disks(), noon);
    ASSERT_TRUE(layers.longChart);
    EXPECT_EQ(layers.window, 604'800);
    EXPECT_EQ(layers.slotCount, 84);
    EXPECT_TRUE(layers.steps.empty());
    EXPECT_NE(layers.upper, history[HistoryRange::hour].inbound);
    // Another chart's long range does not touch the network card.
    auto network =
        FlowHistoryLayers::make(history, HistoryRange::hour, 120, &disk, FlowHistoryChart::network(), noon);
    // The long selection is keyed by chart id, so the network chart keeps its short range on the
    // same disk model.
    EXPECT_FALSE(network.longChart);
}

}  // namespace flow_cards_tests
}  // namespace varnel
