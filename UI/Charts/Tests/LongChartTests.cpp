/*
 * Tests how LongChart is built from a DiskHistoryViewModel and what its value methods report. A
 * chart needs a model that is available and enabled, with usable storage and a request for that
 * chart's name. The helper open() sets up those conditions for "cpu". Loaded series are keyed by
 * id and range, and the chart keeps only the ones for its own range, in id order. Further cases
 * check the empty and reading texts, the footer taken from the earliest first-saved date, and the
 * range binding, which writes and clears requests on the model.
 */
#include "UI/Charts/LongChart.h"

#include <gtest/gtest.h>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include "UI/Values/SampleHistory.h"

namespace varnel {
namespace long_chart_tests {

using std::chrono::days;
using std::chrono::hours;
using Key = DiskHistoryViewModel::SeriesKey;

// 2023-11-15 12:00 UTC.
const Date now = Date(std::chrono::seconds(1'700'049'600));
// The order matters: the chart returns one series slot per id in this order, so index 0 is
// "cpu.user" and index 1 is "cpu.system".
const std::vector<std::string> cpuIDs{"cpu.user", "cpu.system"};

// Builds a loaded entry: the values wrapped in a shared SampleHistory, paired with the first-saved
// date that the footer tests read.
DiskHistoryViewModel::LongSeries longSeries(std::vector<double> values, std::optional<Date> firstSaved) {
    return {std::make_shared<const SampleHistory>(84, values, hours(2), now), firstSaved};
}

// A model that shows long ranges, with a request of `range` for "cpu".
void open(DiskHistoryViewModel& disk, LongHistoryRange range) {
    // Availability and enabling come before select, so the request for "cpu" exists once open()
    // returns.
    disk.setIsAvailable(true);
    disk.setIsEnabled(true);
    disk.select(range, "cpu", cpuIDs);
}

// Walks make through each condition in turn: a null model, a model not yet available, an open one,
// another chart name, unusable storage, and switching off.
TEST(LongChart, NoneWithoutAModelARangeOrLongRanges) {
    EXPECT_FALSE(LongChart::make(nullptr, "cpu", cpuIDs, now));
    DiskHistoryViewModel disk;
    EXPECT_FALSE(LongChart::make(&disk, "cpu", cpuIDs, now));  // not available
    EXPECT_FALSE(LongChart::rangeBinding(&disk, "cpu", cpuIDs));
    open(disk, LongHistoryRange::sevenDays);
    EXPECT_TRUE(LongChart::make(&disk, "cpu", cpuIDs, now));
    // The ids match, but requests are keyed by chart name and only "cpu" was selected.
    EXPECT_FALSE(LongChart::make(&disk, "memory", cpuIDs, now));  // no request for this chart
    disk.setIsStorageUsable(false);
    EXPECT_FALSE(LongChart::make(&disk, "cpu", cpuIDs, now));
    EXPECT_FALSE(LongChart::rangeBinding(&disk, "cpu", cpuIDs));
    disk.setIsStorageUsable(true);
    disk.setIsEnabled(false);  // switching off also closes the charts
    EXPECT_FALSE(LongChart::make(&disk, "cpu", cpuIDs, now));
    // Disabling drops every request, so the chart stays absent even after storage is usable again.
    EXPECT_TRUE(disk.requests().empty());
}

// Only "cpu.system" has a thirty-day entry; the seven-day "cpu.user" entry must not fill slot 0.
TEST(LongChart, SeriesInTheOrderOfTheIdsWithEmptySeriesForTheMissing) {
    DiskHistoryViewModel disk;
    open(disk, LongHistoryRange::thirtyDays);
    disk.modifyLoaded([](DiskHistoryViewModel::Loaded& loaded) {
        loaded[{"cpu.system", LongHistoryRange::thirtyDays}] = longSeries({0.2, 0.3}, std::nullopt);
        loaded[{"cpu.user", LongHistoryRange::sevenDays}] = longSeries({0.9}, std::nullopt);  // another range
    });
    const auto chart = LongChart::make(&disk, "cpu", cpuIDs, now);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->range, LongHistoryRange::thirtyDays);
    ASSERT_EQ(chart->series.size(), 2u);
    // Slot 0 is nullopt because the chart's range is thirty days and the only "cpu.user" entry is
    // for seven.
    EXPECT_FALSE(chart->series[0]);
    EXPECT_TRUE(chart->series[1]);
    EXPECT_EQ(chart->now, now);
    // seriesAt turns a missing slot into an empty series rather than nullopt.
    EXPECT_TRUE(chart->seriesAt(0)->isEmpty());
    EXPECT_EQ(chart->seriesAt(1)->count(), 2u);
    // An index past the two slots also gives an empty series and does not throw.
    EXPECT_TRUE(chart->seriesAt(7)->isEmpty());
    // One slot with two samples is enough for the chart to be non-empty with no empty text.
    EXPECT_FALSE(chart->isEmpty());
    EXPECT_FALSE(chart->isReading);
    EXPECT_EQ(chart->emptyText(), std::nullopt);
}

// Builds charts directly, without a model, to tabulate emptyText and hasGaps. The reading case
// shows that the reading text wins even beside a loaded series. The NaN sample counts as a gap,
// not as missing data.
TEST(LongChart, EmptyAndReadingTexts) {
    constexpr double gap = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<std::optional<DiskHistoryViewModel::LongSeries>> series;
        bool isReading;
        std::optional<std::string> text;
        bool hasGaps;
    };
    const std::vector<Case> cases{
        {"no ids", {}, false, "No history saved yet", false},
        {"nothing loaded", {std::nullopt, std::nullopt}, false, "No history saved yet", false},
        {"loaded without samples", {longSeries({}, std::nullopt)}, false, "No history saved yet", false},
        {"reading beside a loaded series",
         {longSeries({1, 2}, std::nullopt), std::nullopt, std::nullopt},
         true,
         "Reading\u2026",
         false},
        {"loaded with a gap",
         {std::nullopt, longSeries({1, gap, 2}, std::nullopt)},
         false,
         std::nullopt,
         true},
    };
    for (const Case& c : cases) {
        // Aggregate construction: range, series slots, reading flag, then now.
        const LongChart chart{LongHistoryRange::sevenDays, c.series, c.isReading, now};
        EXPECT_EQ(chart.emptyText(), c.text) << c.name;
        EXPECT_EQ(chart.hasGaps(), c.hasGaps) << c.name;
    }
}

// Reading only counts when a key for one of the chart's ids carries the chart's own range.
TEST(LongChart, ReadingOfAnyIdForTheChartsRange) {
    DiskHistoryViewModel disk;
    open(disk, LongHistoryRange::sevenDays);
    const std::vector<std::string> three{"a", "b", "c"};
    // Replaces the "cpu" request so that the chart's ids become a, b, c.
    disk.select(LongHistoryRange::sevenDays, "cpu", three);
    disk.modifyLoaded([](DiskHistoryViewModel::Loaded& loaded) {
        loaded[{"a", LongHistoryRange::sevenDays}] = longSeries({1}, std::nullopt);
    });
    disk.setReading({Key{"c", LongHistoryRange::thirtyDays}});  // another range: not this chart's
    // "c" is reading for thirty days, but this chart shows seven.
    EXPECT_FALSE(LongChart::make(&disk, "cpu", three, now)->isReading);
    disk.setReading({Key{"c", LongHistoryRange::sevenDays}});
    const auto chart = LongChart::make(&disk, "cpu", three, now);
    EXPECT_TRUE(chart->isReading);
    // Loaded data for "a" does not hide the reading text.
    EXPECT_EQ(chart->emptyText(), "Reading\u2026");
}

// firstSavedInRange takes the earliest date across series. It keeps that date only when it is
// strictly later than now minus the range, so exactly seven days back falls out, as the third case
// shows. The footer then shows that day or, failing that, the range length.
TEST(LongChart, FooterFromTheFirstSavedDayInsideTheRange) {
    struct Case {
        const char* name;
        LongHistoryRange range;
        std::vector<std::optional<Date>> firstSaved;
        std::optional<Date> inRange;
        std::string footer;  // in en_GB, UTC
    };
    const Date threeDaysAgo = now - days(3);
    const std::vector<Case> cases{
        {"30 d, first saved 40 days ago",
         LongHistoryRange::thirtyDays,
         {now - days(40)},
         std::nullopt,
         "30\u202Fd ago \u2192 now"},
        {"30 d, first saved 3 days ago",
         LongHistoryRange::thirtyDays,
         {threeDaysAgo},
         threeDaysAgo,
         "12 Nov \u2192 now"},
        {"7 d, first saved exactly 7 days ago",
         LongHistoryRange::sevenDays,
         {now - days(7)},
         std::nullopt,
         "7\u202Fd ago \u2192 now"},
        {"7 d, a second later",
         LongHistoryRange::sevenDays,
         {now - days(7) + std::chrono::seconds(1)},
         now - days(7) + std::chrono::seconds(1),
         "8 Nov \u2192 now"},
        {"the earliest of the dates",
         LongHistoryRange::sevenDays,
         {threeDaysAgo, std::nullopt, now - days(5)},
         now - days(5),
         "10 Nov \u2192 now"},
        {"no date", LongHistoryRange::sevenDays, {std::nullopt}, std::nullopt, "7\u202Fd ago \u2192 now"},
    };
    for (const Case& c : cases) {
        // The chart starts with no series; each case appends one per date, plus a trailing nullopt
        // slot to check that missing series are skipped.
        LongChart chart{c.range, {}, false, now};
        for (const std::optional<Date>& first : c.firstSaved)
            chart.series.push_back(longSeries({1}, first));
        chart.series.push_back(std::nullopt);
        EXPECT_EQ(chart.firstSavedInRange(), c.inRange) << c.name;
        EXPECT_EQ(chart.footer("en_GB", "UTC"), c.footer) << c.name;
    }
}

// The binding's get reads the request's range, set(range) stores a request with the chart's ids,
// and set(nullopt) removes it.
TEST(LongChart, RangeBindingReadsAndSelectsOnTheModel) {
    DiskHistoryViewModel disk;
    disk.setIsAvailable(true);
    disk.setIsEnabled(true);
    const auto binding = LongChart::rangeBinding(&disk, "memory", {"memory.used", "memory.pressure"});
    ASSERT_TRUE(binding);
    EXPECT_EQ(binding->get(), std::nullopt);
    // This creates the "memory" request even though no select was made for it.
    binding->set(LongHistoryRange::thirtyDays);
    EXPECT_EQ(binding->get(), LongHistoryRange::thirtyDays);
    ASSERT_TRUE(disk.requests().contains("memory"));
    EXPECT_EQ(
        disk.requests().at("memory"),
        (DiskHistoryViewModel::Request{LongHistoryRange::thirtyDays, {"memory.used", "memory.pressure"}}));
    binding->set(std::nullopt);
    EXPECT_EQ(binding->get(), std::nullopt);
    // Clearing the only request leaves the map empty.
    EXPECT_TRUE(disk.requests().empty());
}

}  // namespace long_chart_tests
}  // namespace varnel
