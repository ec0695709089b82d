// The range selector's segments and taps, and the feeding recipe every history card shares.
#include "UI/Dropdown/HistoryFeed.h"

#include <gtest/gtest.h>
#include <chrono>
#include <limits>
#include <memory>
#include "UI/Dropdown/RangeSelection.h"
#include "UI/Values/SampleHistory.h"

namespace varnel {
namespace history_feed_tests {

using std::chrono::hours;
using std::chrono::minutes;

// A fixed now passed into every feed, so spans and captions do not depend on the clock.
const Date noon = Date(std::chrono::seconds(1'700'049'600));  // 2023-11-15 12:00 UTC
// Serves both as the module's series ids and as the ids requested from the disk model; one test
// reorders the module ids to show that layers are matched by id.
const std::vector<std::string> cpuIDs{"cpu.user", "cpu.system"};
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Wraps the values in a SampleHistory that ends at end with the given interval; the first argument
// is never below 1, even for an empty vector.
SharedSeries series(std::vector<double> values, Duration interval, Date end) {
    return std::make_shared<const SampleHistory>(std::max<std::size_t>(values.size(), 1), values, interval,
                                                 end);
}

// The last twenty minutes of one-minute samples, as the hour history holds them.
SharedSeries recentMinutes(double value = 0.5) {
    return series(std::vector<double>(20, value), minutes(1), noon);
}

// Saved fifteen-minute spans over the two hours before the in-memory samples.
SharedSeries savedSpans() { return series(std::vector<double>(8, 0.3), minutes(15), noon - minutes(30)); }

// The disk history is available, enabled and has saved spans for both cpu ids; selected holds the
// short range that the range binding reads and writes.
struct Fixture {
    DiskHistoryViewModel disk;
    HistoryRange selected = HistoryRange::hour;

    Fixture() {
        disk.setIsAvailable(true);
        disk.setIsEnabled(true);
        disk.setSaved({{"cpu.user", savedSpans()}, {"cpu.system", savedSpans()}});
    }
    // Feeds two in-memory histories, user at 0.5 and system at 0.1. The same ids serve as module
    // ids and requested ids, with chart id "cpu" and now at noon.
    HistoryFeed feed(HistoryRange range, double liveWindow = 120) {
        return HistoryFeed::make(
            {range, liveWindow, {recentMinutes(), recentMinutes(0.1)}, cpuIDs, &disk, "cpu", cpuIDs, noon});
    }
    // The binding lambdas capture this, so a selection must not outlive its fixture. The third
    // argument offers the long ranges through the disk model for chart "cpu".
    RangeSelection selection(double liveWindow = 120) {
        return {{[this] { return selected; }, [this](HistoryRange range) { selected = range; }},
                liveWindow,
                LongChart::rangeBinding(&disk, "cpu", cpuIDs)};
    }
};

std::vector<std::string> labels(const std::vector<RangeSegment>& segments) {
    std::vector<std::string> result;
    for (const RangeSegment& segment : segments)
        result.push_back(segment.label);
    return result;
}

std::vector<std::string> highlighted(const std::vector<RangeSegment>& segments) {
    std::vector<std::string> result;
    for (const RangeSegment& segment : segments)
        if (segment.highlighted) result.push_back(segment.label);
    return result;
}

// A live segment appears only for a live window under an hour, labelled in whole minutes: 120 s is
// 2 min and 3,599 s is 59 min. At 3,600 s, above it or for NaN, only 1 h and 24 h remain. Without
// a long binding there are no 7 d or 30 d segments; the fixture's enabled disk model adds them,
// and disabling it removes them.
TEST(RangeSelection, SegmentsOfTheLiveWindowAndTheLongRanges) {
    const HistoryRangeBinding fixed{[] { return HistoryRange::hour; }, [](HistoryRange) {}};
    struct Case {
        double liveWindow;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {120, {"2\u202Fmin", "1\u202Fh", "24\u202Fh"}},
        {3599, {"59\u202Fmin", "1\u202Fh", "24\u202Fh"}},
        {3600, {"1\u202Fh", "24\u202Fh"}},
        {7200, {"1\u202Fh", "24\u202Fh"}},
        {nan, {"1\u202Fh", "24\u202Fh"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(labels(RangeSelection{fixed, c.liveWindow}.segments()), c.expected) << c.liveWindow;
    }
    Fixture f;
    EXPECT_EQ(labels(f.selection().segments()),
              (std::vector<std::string>{"2\u202Fmin", "1\u202Fh", "24\u202Fh", "7\u202Fd", "30\u202Fd"}));
    // Long ranges switched off: their segments go.
    f.disk.setIsEnabled(false);
    EXPECT_EQ(labels(f.selection().segments()).size(), 3u);
}

// A long tap writes the long range for "cpu" into the disk model and records a request with its
// ids, but leaves the short selection as it was. A short tap clears the long range, and the last
// sequence shows that clearing also drops the pending request.
TEST(RangeSelection, ShortTapClearsTheLongRangeAndLongTapKeepsTheSelection) {
    Fixture f;
    f.selected = HistoryRange::day;
    EXPECT_EQ(highlighted(f.selection().segments()), std::vector<std::string>{"24\u202Fh"});

    f.selection().tap(LongHistoryRange::thirtyDays);
    EXPECT_EQ(f.selected, HistoryRange::day);
    EXPECT_EQ(f.disk.range("cpu"), LongHistoryRange::thirtyDays);
    EXPECT_EQ(f.disk.requests().at("cpu").seriesIDs, cpuIDs);
    // Only the long segment is highlighted while a long range is selected.
    EXPECT_EQ(highlighted(f.selection().segments()), std::vector<std::string>{"30\u202Fd"});

    f.selection().tap(HistoryRange::day);
    EXPECT_EQ(f.selected, HistoryRange::day);
    EXPECT_FALSE(f.disk.range("cpu"));
    EXPECT_EQ(highlighted(f.selection().segments()), std::vector<std::string>{"24\u202Fh"});

    f.selection().tap(LongHistoryRange::sevenDays);
    f.selection().tap(HistoryRange::hour);
    EXPECT_EQ(f.selected, HistoryRange::hour);
    EXPECT_FALSE(f.disk.range("cpu"));
    EXPECT_TRUE(f.disk.requests().empty());
}

// A short tap writes through the setter even when it equals the current range; with no long
// binding, a long tap is ignored.
TEST(RangeSelection, TappingTheSelectedShortRangeWritesItAgain) {
    int writes = 0;
    const RangeSelection selection{{[] { return HistoryRange::hour; }, [&](HistoryRange) { ++writes; }}, 120};
    selection.tap(HistoryRange::hour);
    EXPECT_EQ(writes, 1);
    selection.tap(LongHistoryRange::sevenDays);  // no long ranges offered: nothing happens
    EXPECT_EQ(writes, 1);
}

TEST(HistoryFeed, OnlyHourAndDayJoinSavedHistoryAndOnlyTheHourHasSteps) {
    Fixture f;
    const SharedSeries liveUser = recentMinutes();
    // The second in-memory history is null here; the feed hands back an empty series in its place
    // rather than null.
    const HistoryFeed live = HistoryFeed::make(
        {HistoryRange::live, 120, {liveUser, nullptr}, cpuIDs, &f.disk, "cpu", cpuIDs, noon});
    EXPECT_EQ(live.joined.front(), liveUser);    // nothing joined, the series itself
    EXPECT_TRUE(live.joined.back()->isEmpty());  // a missing history draws an empty chart
    EXPECT_TRUE(live.steps.empty());
    EXPECT_EQ(live.span, 120);

    const HistoryFeed hour = f.feed(HistoryRange::hour);
    // More than the 20 in-memory samples, because the saved fifteen-minute spans were joined to
    // them.
    EXPECT_GT(hour.joined.front()->count(), 20u);
    EXPECT_FALSE(hour.steps.empty());
    EXPECT_EQ(hour.span, 3600);
    EXPECT_EQ(hour.layers.front().window, 3600);
    EXPECT_FALSE(hour.layers.front().slotCount);

    const HistoryFeed day = f.feed(HistoryRange::day);
    // The day range joins saved spans too, but draws no steps.
    EXPECT_GT(day.joined.front()->count(), 20u);
    EXPECT_TRUE(day.steps.empty());
    EXPECT_EQ(day.span, 86400);
    // Captions state the span: 86,400 s reads 24 h and the 120 s live window reads 2 min.
    EXPECT_EQ(day.caption(), "24\u202Fh ago \u2192 now");
    EXPECT_EQ(f.feed(HistoryRange::live).caption(), "2\u202Fmin ago \u2192 now");
}

// With a null disk model, the hour range keeps the in-memory series by pointer and offers no long
// range or long chart.
TEST(HistoryFeed, WithoutADiskModelNothingIsJoinedAndNoLongRangeIsOffered) {
    const SharedSeries user = recentMinutes();
    const HistoryFeed feed = HistoryFeed::make(
        {HistoryRange::hour, 120, {user, recentMinutes()}, cpuIDs, nullptr, "cpu", cpuIDs, noon});
    EXPECT_EQ(feed.joined.front(), user);
    EXPECT_FALSE(feed.longRange);
    EXPECT_FALSE(feed.longChart);
    EXPECT_TRUE(feed.steps.empty());
}

TEST(HistoryFeed, ALongRangeDrawsItsSlotsAndNoSteps) {
    Fixture f;
    f.disk.select(LongHistoryRange::sevenDays, "cpu", cpuIDs);
    f.disk.modifyLoaded([](DiskHistoryViewModel::Loaded& loaded) {
        loaded[{"cpu.system", LongHistoryRange::sevenDays}] = {series({0.1, 0.2, 0.3}, hours(2), noon), noon};
        loaded[{"cpu.user", LongHistoryRange::sevenDays}] = {series({0.4, 0.5}, hours(2), noon), noon};
    });
    const HistoryFeed feed = f.feed(HistoryRange::hour);
    ASSERT_TRUE(feed.longChart);
    EXPECT_TRUE(feed.longRange);
    EXPECT_TRUE(feed.steps.empty());
    ASSERT_EQ(feed.layers.size(), 2u);
    for (const HistoryFeed::LayerSource& layer : feed.layers) {
        // Seven days is 604,800 s in 84 slots of 7,200 s each, the two-hour interval of the loaded
        // series.
        EXPECT_EQ(layer.window, 604'800);
        EXPECT_EQ(layer.slotCount, 84);
    }
    // Each layer takes the long series of its own id.
    EXPECT_EQ(feed.layers[0].series->count(), 2u);
    EXPECT_EQ(feed.layers[1].series->count(), 3u);
    // The grid of a drawn layer takes its count from the layer's slot count.
    EXPECT_EQ(feed.layer(0, {}, HistoryLayer::Style::area).grid->count, 84);
    // No loaded value is NaN and the in-memory series have none, so the gap note stays off.
    EXPECT_FALSE(feed.showsGapNote());

    // The module's ids in another order than the requested ones still find their own series.
    const HistoryFeed swapped = HistoryFeed::make({HistoryRange::hour,
                                                   120,
                                                   {recentMinutes(), recentMinutes()},
                                                   {"cpu.system", "cpu.user"},
                                                   &f.disk,
                                                   "cpu",
                                                   cpuIDs,
                                                   noon});
    // With cpu.system listed first, layer 0 takes its three-value series.
    EXPECT_EQ(swapped.layers[0].series->count(), 3u);
}

// hasGaps follows only the in-memory series, while showsGapNote also counts a long series read
// back from disk.
TEST(HistoryFeed, GapNoteFollowsTheLongChartWhenThereIsOne) {
    Fixture f;
    // In memory: a gap in the first series raises the note.
    const HistoryFeed gapped =
        HistoryFeed::make({HistoryRange::live,
                           120,
                           {series({0.1, nan, 0.2}, minutes(1), noon), recentMinutes()},
                           cpuIDs,
                           &f.disk,
                           "cpu",
                           cpuIDs,
                           noon});
    EXPECT_TRUE(gapped.hasGaps);
    EXPECT_TRUE(gapped.showsGapNote());

    // A long series read back with a slot that holds no value raises it too, whatever memory holds.
    f.disk.select(LongHistoryRange::thirtyDays, "cpu", cpuIDs);
    f.disk.modifyLoaded([](DiskHistoryViewModel::Loaded& loaded) {
        // Thirty days is 2,592,000 s in 90 slots of 28,800 s, the eight-hour interval of this
        // series, whose middle value is NaN.
        loaded[{"cpu.user", LongHistoryRange::thirtyDays}] = {series({0.2, nan, 0.4}, hours(8), noon), noon};
    });
    const HistoryFeed longGapped = f.feed(HistoryRange::hour);
    // This feed's in-memory series hold no NaN, so hasGaps is false even though the long series
    // raises the note.
    EXPECT_FALSE(longGapped.hasGaps);
    EXPECT_TRUE(longGapped.showsGapNote());
    EXPECT_EQ(longGapped.layers.front().slotCount, 90);
    EXPECT_EQ(longGapped.layers.front().window, 2'592'000);
}

}  // namespace history_feed_tests
}  // namespace varnel
