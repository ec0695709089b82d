/*
 * Tests SavedFill, which joins saved fifteen-minute spans for an id in front of a live series to
 * form a SavedJoin. The live range, an unknown id, an empty saved series, or live samples that
 * already cover the spans all return the live series itself. Hour joins expand each span into
 * minute points, grouped into blocks. A valueless marker point closes any hole before live data.
 * steps() maps blocks onto slots of the hour chart. Day joins keep one point per span and have no
 * blocks.
 */
#include "UI/Charts/SavedFill.h"

#include <gtest/gtest.h>
#include <memory>
#include "UI/Charts/SavedJoin.h"
#include "UI/Charts/Tests/Support/TestSeries.h"

namespace varnel {
namespace saved_fill_tests {

using std::chrono::minutes;
using testing::at;
using testing::TestSeries;

const Date noon = at(1'700'049'600);  // a whole hour (2023-11-15 12:00 UTC)

// Times are counted from noon, so clock(11, 40) is twenty minutes before noon.
Date clock(int hour, int minute, int second = 0) {
    return noon + std::chrono::hours(hour - 12) + minutes(minute) + std::chrono::seconds(second);
}

// Saved fifteen-minute spans starting at the given times, valued by their index (max index + 10).
SharedSeries spans(std::vector<Date> starts) {
    // Values are the span's index and maxima are index + 10, so each point shows which span it
    // came from.
    std::vector<TestSeries::Sample> samples;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        samples.push_back({starts[i], static_cast<double>(i), static_cast<double>(i) + 10});
    }
    return std::make_shared<TestSeries>(std::move(samples), true);
}

// One sample per minute, both ends included, with value 50 and no maximum, so the maximum falls
// back to the value.
SharedSeries liveFrom(Date first, Date last) {
    std::vector<TestSeries::Sample> samples;
    for (Date t = first; t <= last; t += minutes(1))
        samples.push_back({t, 50.0, {}});
    return std::make_shared<TestSeries>(std::move(samples));
}

std::vector<Date> timesOf(const SavedJoin& join) {
    std::vector<Date> times;
    for (const auto& p : join.saved())
        times.push_back(p.time);
    return times;
}

// EXPECT_EQ on shared pointers compares identity: each of these calls must hand back the very same
// live object.
TEST(SavedFill, LiveRangeAndMissingOrEmptySavedSeriesReturnTheLiveSeries) {
    const SharedSeries live = liveFrom(clock(11, 40), clock(12, 0));
    const SharedSeries saved = spans({clock(11, 0), clock(11, 15)});
    EXPECT_EQ(SavedFill({{"cpu.user", saved}}, HistoryRange::live, clock(12, 0)).join(live, "cpu.user"),
              live);
    EXPECT_TRUE(SavedFill({{"cpu.user", saved}}, HistoryRange::live, clock(12, 0)).saved().empty());
    const SavedFill hour({{"cpu.user", saved}, {"gpu.device", spans({})}}, HistoryRange::hour, clock(12, 0));
    EXPECT_EQ(hour.join(live, "cpu.system"), live);
    EXPECT_EQ(hour.join(live, "gpu.device"), live);
    // Spans entirely covered by the live samples.
    const SharedSeries wholeHour = liveFrom(clock(11, 0), clock(12, 0));
    EXPECT_EQ(hour.join(wholeHour, "cpu.user"), wholeHour);
}

// Now is 12:07:30, so the window ends at the last whole minute step before now (12:06) and starts
// an hour earlier (11:06). Points are taken strictly after the start. The 11:00 span gives 8
// points (11:07…11:14), the three middle spans give 15 each, and the 12:00 span gives 7, for 60 in
// all.
TEST(SavedFill, HourJoinWithoutLiveSamplesFillsTheWindowUpToTheStepBeforeNow) {
    const SharedSeries empty = std::make_shared<TestSeries>(std::vector<TestSeries::Sample>{});
    std::vector<Date> starts;
    for (Date t = clock(11, 0); t <= clock(12, 0); t += minutes(15))
        starts.push_back(t);
    const SavedFill fill({{"cpu.user", spans(starts)}}, HistoryRange::hour, clock(12, 7, 30));
    const SharedSeries joined = fill.join(empty, "cpu.user");
    const auto* join = dynamic_cast<const SavedJoin*>(joined.get());
    ASSERT_NE(join, nullptr);
    // end 12:06, start 11:06: the first span gives 11:07 … 11:14, the last 12:00 … 12:06.
    const std::vector<Date> times = timesOf(*join);
    ASSERT_EQ(times.size(), 60u);
    EXPECT_EQ(times.front(), clock(11, 7));
    EXPECT_EQ(times.back(), clock(12, 6));  // equals end: no marker
    // The first point comes from span 0, so its value is 0 and its maximum 10.
    EXPECT_EQ(join->saved().front().value, 0.0);
    EXPECT_EQ(join->saved().front().maximum, 10.0);
    // The last point comes from span 4, the 12:00 span.
    EXPECT_EQ(join->saved().back().value, 4.0);
    EXPECT_EQ(join->blocks(), (std::vector<IndexRange>{{0, 8}, {8, 23}, {23, 38}, {38, 53}, {53, 60}}));
    EXPECT_EQ(join->count(), 60u);
    EXPECT_EQ(join->totalAppended(), 60u);
    EXPECT_TRUE(join->hasExtremes());
}

// A span that ends before the first live sample at 11:40 gets a marker a minute after its last
// point. The marker sits outside the block, so the block covers 15 points while saved() holds 16.
TEST(SavedFill, GapMarkerEndsTheSavedPartBeforeAHole) {
    const SharedSeries live = liveFrom(clock(11, 40), clock(12, 0));
    auto join = [&](Date spanStart) {
        const SavedFill fill({{"id", spans({spanStart})}}, HistoryRange::hour, clock(12, 0, 20));
        return std::dynamic_pointer_cast<const SavedJoin>(fill.join(live, "id"));
    };
    // Last saved point 11:29: marker at 11:30.
    const auto early = join(clock(11, 15));
    ASSERT_TRUE(early);
    EXPECT_EQ(early->saved().back(),
              (SavedJoin::Point{clock(11, 30), std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(early->saved().size(), 16u);
    EXPECT_EQ(early->blocks(), (std::vector<IndexRange>{{0, 15}}));
    // Last saved point 11:39: the live samples follow at once.
    const auto adjoining = join(clock(11, 25));
    ASSERT_TRUE(adjoining);
    EXPECT_EQ(adjoining->saved().back().time, clock(11, 39));
    EXPECT_EQ(adjoining->saved().back().value, 0.0);
    // Reading through the join: saved points, then the live series.
    EXPECT_EQ(adjoining->count(), adjoining->saved().size() + live->count());
    EXPECT_EQ(adjoining->time(adjoining->saved().size()), clock(11, 40));
    EXPECT_EQ(adjoining->value(adjoining->count() - 1), 50.0);
    EXPECT_EQ(adjoining->totalAppended(), live->totalAppended() + adjoining->saved().size());
}

// Day joins keep each span start as a single point. They add a valueless point at 9:45 because
// live data only begins at 11:00.
TEST(SavedFill, DayJoinTakesOnePointPerSpanAndNoBlocks) {
    const SharedSeries live = liveFrom(clock(11, 0), clock(12, 0));
    const SavedFill fill({{"id", spans({clock(9, 0), clock(9, 15), clock(9, 30)})}}, HistoryRange::day,
                         clock(12, 0));
    const auto join = std::dynamic_pointer_cast<const SavedJoin>(fill.join(live, "id"));
    ASSERT_TRUE(join);
    EXPECT_EQ(timesOf(*join), (std::vector<Date>{clock(9, 0), clock(9, 15), clock(9, 30), clock(9, 45)}));
    EXPECT_FALSE(join->saved().back().value);  // the hole up to 11:00
    EXPECT_TRUE(join->blocks().empty());
    EXPECT_TRUE(fill.steps(*join).empty());
}

// The slot is 59 minus the minutes back from the last live sample at 12:00, and the range end is
// exclusive. So 11:05 (55 back) starts at slot 4, and 11:19 (41 back) ends before slot 19.
TEST(SavedFill, StepsAreSlotRangesOfTheHourChart) {
    // Blocks against a last sample at 12:00: points from 40 to 26 minutes back give [19, 34).
    const SharedSeries live = liveFrom(clock(11, 40), clock(12, 0));
    const SavedFill fill({{"id", spans({clock(11, 5)})}}, HistoryRange::hour, clock(12, 0, 20));
    const SharedSeries joined = fill.join(live, "id");
    const auto* join = dynamic_cast<const SavedJoin*>(joined.get());
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->saved().front().time, clock(11, 5));
    EXPECT_EQ(join->saved()[14].time, clock(11, 19));
    // 11:05 is 55 minutes back (slot 4), 11:19 41 (slot 18).
    EXPECT_EQ(fill.steps(*join), (std::vector<IndexRange>{{4, 19}}));

    auto stepsOf = [&](std::vector<SavedJoin::Point> points, std::vector<IndexRange> blocks) {
        return fill.steps(
            SavedJoin(std::move(points), std::move(blocks), liveFrom(clock(12, 0), clock(12, 0))));
    };
    std::vector<SavedJoin::Point> quarter;
    for (int m = 20; m <= 34; ++m)
        quarter.push_back({clock(11, m), 1.0, 1.0, 1.0});
    // 11:20 is 40 back (slot 19) and 11:34 is 26 back (slot 33), giving the range [19, 34).
    EXPECT_EQ(stepsOf(quarter, {{0, 15}}), (std::vector<IndexRange>{{19, 34}}));
    std::vector<SavedJoin::Point> old;
    for (int m = 55; m <= 69; ++m)
        old.push_back({clock(10, m), 1.0, 1.0, 1.0});  // 65 to 51 minutes back
    // Slots from −6 up to 8 are clipped at 0, leaving [0, 9).
    EXPECT_EQ(stepsOf(old, {{0, 15}}), (std::vector<IndexRange>{{0, 9}}));
    // A block holding a single point gives no step.
    EXPECT_TRUE(stepsOf({{clock(11, 30), 1.0, 1.0, 1.0}}, {{0, 1}}).empty());
    // Not a join, or another range: none.
    EXPECT_TRUE(fill.steps(*live).empty());
    EXPECT_TRUE(SavedFill({}, HistoryRange::day, clock(12, 0)).steps(*join).empty());
}

}  // namespace saved_fill_tests
}  // namespace varnel
