/*
 * Tests the chart data path. SampleHistory is a fixed-capacity ring of timed samples with optional
 * peaks that serves the ChartSeries interface, whose completedGroups reduces samples into mean or
 * peak groups. MappedSeries presents any collection through the same interface by way of accessor
 * functions, and emptySeries hands out one shared empty history. ChartScale picks the rounded top
 * of an automatic axis. Gaps are stored as NaN and read as none, so value lists are compared with
 * a NaN-aware matcher.
 */
#include "UI/Values/ChartSeries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>
#include "UI/Values/CPUHistory.h"
#include "UI/Values/ChartScale.h"
#include "UI/Values/MappedSeries.h"
#include "UI/Values/ReferenceDates.h"
#include "UI/Values/SampleHistory.h"

namespace varnel {
namespace chart_series_tests {

using std::chrono::seconds;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// A fixed start a year after referenceDate keeps the sample times in these tests independent of
// the clock.
const Date t0 = referenceDate + std::chrono::hours(24 * 365);

// Appends the values two seconds apart starting at t0, so sample i is timed t0 + 2i seconds; a NaN
// value becomes a gap.
SampleHistory filled(std::size_t capacity, std::vector<double> values) {
    SampleHistory history(capacity);
    for (std::size_t i = 0; i < values.size(); ++i) {
        history.append(values[i], t0 + seconds(2 * static_cast<int>(i)));
    }
    return history;
}

// NaN-aware comparison of value lists.
MATCHER_P(SameValues, expected, "") {
    // Plain == fails for NaN, so NaN against NaN at the same place counts as a match; the lengths
    // must agree first.
    if (arg.size() != expected.size()) return false;
    for (std::size_t i = 0; i < arg.size(); ++i) {
        if (!(arg[i] == expected[i] || (std::isnan(arg[i]) && std::isnan(expected[i])))) return false;
    }
    return true;
}

// Four values into three slots drop the oldest: logical index 0 holds 2, timed t0 + 2 s, while
// totalAppended still counts all four.
TEST(SampleHistory, RingKeepsNewestInLogicalOrder) {
    SampleHistory history = filled(3, {1, 2, 3, 4});
    EXPECT_EQ(history.capacity(), 3u);
    EXPECT_EQ(history.count(), 3u);
    EXPECT_EQ(history.totalAppended(), 4u);
    EXPECT_THAT(history.values(), SameValues(std::vector<double>{2, 3, 4}));
    EXPECT_EQ(history[0], 2);
    EXPECT_EQ(history.last(), 4);
    EXPECT_EQ(history.time(0), t0 + seconds(2));
    EXPECT_EQ(history.time(2), t0 + seconds(6));
    EXPECT_FALSE(history.hasExtremes());
    EXPECT_EQ(history.lastValue(), 4);
    EXPECT_EQ(history.maxValue(), 4);

    // An empty history has no last value, and its maxValue is 0.
    const SampleHistory empty(5);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.last(), std::nullopt);
    EXPECT_EQ(empty.lastValue(), std::nullopt);
    EXPECT_EQ(empty.maxValue(), 0);
}

// Five values at 10 s steps ending at t0: only 3, 4 and 5 fit, the newest timed t0 and the oldest
// t0 − 20 s.
TEST(SampleHistory, MadeFromValuesEndsAtEndWithOnlyTheNewestKept) {
    const std::vector<double> values{1, 2, 3, 4, 5};
    const SampleHistory history(3, values, seconds(10), t0);
    EXPECT_THAT(history.values(), SameValues(std::vector<double>{3, 4, 5}));
    EXPECT_EQ(history.totalAppended(), 5u);
    EXPECT_EQ(history.time(0), t0 - seconds(20));
    EXPECT_EQ(history.time(2), t0);
    EXPECT_FALSE(history.hasExtremes());
}

// Without a time, one held sample gives a 2 s step, two or more repeat the last step (t0 − 5 s to
// t0, so the next is t0 + 5 s), and an empty history takes the current clock, bracketed by before
// and after.
TEST(SampleHistory, AppendWithoutTimeStepsFromTheNewestSamples) {
    SampleHistory one(4);
    one.append(1, t0);
    one.append(2);
    EXPECT_EQ(one.time(1), t0 + seconds(2));  // one sample held: a 2 s step

    SampleHistory two(4);
    two.append(1, t0 - seconds(5));
    two.append(2, t0);
    two.append(3);
    EXPECT_EQ(two.time(2), t0 + seconds(5));  // the last step repeated

    SampleHistory empty(2);
    const Date before = std::chrono::system_clock::now();
    empty.append(1);
    const Date after = std::chrono::system_clock::now();
    EXPECT_GE(empty.time(0), before);
    EXPECT_LE(empty.time(0), after);
}

// Until a peak is given, maximum is the value itself. The first peak leaves the earlier samples
// with their own values as peaks, a later sample without a peak uses its value, and a gap has no
// peak.
TEST(SampleHistory, FirstPeakGivesEarlierSamplesTheirValueAsPeak) {
    SampleHistory history(4);
    history.append(1, t0);
    history.append(2, t0 + seconds(2));
    EXPECT_FALSE(history.hasExtremes());
    EXPECT_EQ(history.maximum(1), 2);

    history.append(3, t0 + seconds(4), 7);
    EXPECT_TRUE(history.hasExtremes());
    EXPECT_EQ(history.maximum(0), 1);
    EXPECT_EQ(history.maximum(1), 2);
    EXPECT_EQ(history.maximum(2), 7);
    EXPECT_EQ(history.value(2), 3);
    EXPECT_EQ(history.minimum(2), 3);  // lows are the values

    history.append(4, t0 + seconds(6));  // no peak given: the value stands in
    EXPECT_EQ(history.maximum(3), 4);
    history.appendGap(t0 + seconds(8));
    EXPECT_EQ(history.maximum(3), std::nullopt);  // a gap has no peak either
}

// A NaN in the ring reads as none through value and lastValue but as NaN through indexing and
// last.
TEST(SampleHistory, GapsReadAsNoneAndStoreAsNaN) {
    SampleHistory history = filled(4, {1, nan, 3});
    EXPECT_EQ(history.value(1), std::nullopt);
    EXPECT_TRUE(std::isnan(history[1]));
    EXPECT_TRUE(history.hasGaps());
    EXPECT_FALSE(filled(4, {1, 2, 3}).hasGaps());

    history.appendGap(t0 + seconds(10));
    ASSERT_TRUE(history.last().has_value());
    EXPECT_TRUE(std::isnan(*history.last()));
    EXPECT_EQ(history.lastValue(), std::nullopt);
    EXPECT_EQ(history.time(3), t0 + seconds(10));
    EXPECT_EQ(filled(3, {-4, nan, -1}).maxValue(), 0);  // never below 0
}

// Equality takes in capacity, totalAppended, and each sample's time, value and peak, with NaN
// equal to NaN. Whether peaks are held at all also counts: withPeaks holds 4 with a peak of 4 and
// still differs from base.
TEST(SampleHistory, EqualityComparesSamplesByLogicalIndex) {
    const SampleHistory base = filled(3, {1, nan, 3, 4});
    SampleHistory otherTime = filled(3, {1, nan, 3});
    otherTime.append(4, t0 + seconds(7));
    SampleHistory withPeaks = filled(3, {1, nan, 3});
    withPeaks.append(4, t0 + seconds(6), 4);  // the same value as its peak, but a history with peaks
    SampleHistory otherPeak = withPeaks;
    otherPeak.append(5, t0 + seconds(8), 9);
    SampleHistory samePeak = withPeaks;
    samePeak.append(5, t0 + seconds(8), 9);

    struct Case {
        const char* name;
        const SampleHistory& a;
        const SampleHistory& b;
        bool equal;
    };
    const SampleHistory fewerAppended = filled(3, {nan, 3, 4});
    const SampleHistory wider = filled(4, {1, nan, 3, 4});
    const Case cases[] = {
        {"same samples, NaN equal to NaN", base, filled(3, {1, nan, 3, 4}), true},
        {"peaks compared by logical index", otherPeak, samePeak, true},
        {"a time differs", base, otherTime, false},
        {"one has peaks", base, withPeaks, false},
        {"a value differs", base, filled(3, {1, nan, 3, 5}), false},
        {"same content, fewer appended", base, fewerAppended, false},
        {"another capacity", base, wider, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    }
}

// These checks run only in debug builds, where EXPECT_DEBUG_DEATH expects the process to stop with
// these messages.
TEST(SampleHistory, CapacityBelowOneAndIndexOutOfRangeAreAssertions) {
    EXPECT_DEBUG_DEATH(SampleHistory(0), "at least one slot");
    const SampleHistory history = filled(3, {1, 2});
    EXPECT_DEBUG_DEATH((void)history.value(2), "out of range");
}

// Groups are aligned to totalAppended: group k covers appended samples size·k to size·k + size −
// 1. An open trailing group, or a group with members already pushed out of the ring, is left out,
// and limit keeps the newest whole groups. With 8 appended and size 3, the groups (1 2 3) and (4 5
// 6) give means 2 and 5.
TEST(ChartSeries, CompletedGroups) {
    struct Case {
        const char* name;
        std::size_t capacity;
        std::vector<double> appended;
        std::size_t size;
        std::size_t limit;
        GroupReduction reduce;
        std::vector<double> expected;
    };
    const Case cases[] = {
        // totalAppended 8: samples 6 and 7 form the open group and are left out.
        {"size 3 mean over 8", 16, {1, 2, 3, 4, 5, 6, 7, 8}, 3, 10, GroupReduction::mean, {2, 5}},
        {"size 3 peak over 8", 16, {1, 2, 3, 4, 5, 6, 7, 8}, 3, 10, GroupReduction::peak, {3, 6}},
        {"limit keeps the newest groups", 16, {1, 2, 3, 4, 5, 6, 7, 8}, 3, 1, GroupReduction::mean, {5}},
        {"an all-gap group is NaN", 8, {nan, nan, nan, 1, 2, 3}, 3, 10, GroupReduction::mean, {nan, 2}},
        {"gaps are left out of a group", 8, {1, nan, 3}, 3, 10, GroupReduction::mean, {2}},
        // 7 appended into 4 slots: the groups are (1 2 3) (4 5 6) and the open 7; only 4 5 6 is whole.
        {"groups keep their members across the ring",
         4,
         {1, 2, 3, 4, 5, 6, 7},
         3,
         10,
         GroupReduction::peak,
         {6}},
        {"size 1 gives the last values", 8, {1, nan, 3, 4}, 1, 3, GroupReduction::mean, {nan, 3, 4}},
        {"size 0 as size 1", 8, {1, 2}, 0, 5, GroupReduction::peak, {1, 2}},
        {"no whole group yet", 8, {1, 2}, 3, 10, GroupReduction::mean, {}},
    };
    for (const Case& c : cases) {
        const SampleHistory history = filled(c.capacity, c.appended);
        EXPECT_THAT(history.completedGroups(c.size, c.limit, c.reduce), SameValues(c.expected)) << c.name;
    }
}

// Compares the SampleHistory result with completedGroupsOf, the generic path over any ChartSeries,
// for counts below, at, just past and well past the 12 slots. Every fifth sample from index 3 is a
// gap, so the groups mix gaps with values.
TEST(ChartSeries, RingWalkAgreesWithTheGenericGroups) {
    for (std::size_t appended : {0u, 5u, 11u, 12u, 13u, 40u}) {
        std::vector<double> values;
        for (std::size_t i = 0; i < appended; ++i)
            values.push_back(i % 5 == 3 ? nan : static_cast<double>(i * 7 % 11));
        const SampleHistory history = filled(12, values);
        const ChartSeries& series = history;
        for (std::size_t size = 0; size <= 7; ++size) {
            for (GroupReduction reduce : {GroupReduction::mean, GroupReduction::peak}) {
                std::vector<double> generic;
                completedGroupsOf(series, size, 3, reduce, generic);
                EXPECT_THAT(series.completedGroups(size, 3, reduce), SameValues(generic))
                    << appended << " appended, size " << size;
            }
        }
    }
}

// 200 samples in 96 slots hold appended samples 104 to 199, exactly 24 whole groups of 4, so both
// calls fill the vector that was reserved up front without moving its buffer.
TEST(ChartSeries, CompletedGroupsIntoACallersBufferReuseItsStorage) {
    const SampleHistory history = filled(96, std::vector<double>(200, 1.5));
    std::vector<double> groups;
    groups.reserve(64);
    const double* storage = groups.data();
    history.completedGroups(4, 24, GroupReduction::mean, groups);
    EXPECT_EQ(groups.size(), 24u);
    history.completedGroups(4, 24, GroupReduction::peak, groups);
    EXPECT_EQ(groups.size(), 24u);
    EXPECT_EQ(groups.data(), storage);
    EXPECT_EQ(groups.front(), 1.5);
}

// MappedSeries takes count from the collection and totalAppended from the number passed. Without a
// peak function, maximum and minimum are the value, and maxValue is the largest present value, 1.
TEST(MappedSeries, PresentsACollectionThroughFunctions) {
    struct Point {
        int second;
        std::optional<double> value;
        double high;
    };
    const std::vector<Point> points{{0, 1, 2}, {2, std::nullopt, 0}, {4, -3, 9}};
    const auto time = [](const Point& p) { return t0 + seconds(p.second); };
    const auto value = [](const Point& p) { return p.value; };

    const MappedSeries plain(points, 10, time, value);
    EXPECT_EQ(plain.count(), 3u);
    EXPECT_EQ(plain.totalAppended(), 10u);
    EXPECT_EQ(plain.time(2), t0 + seconds(4));
    EXPECT_EQ(plain.value(1), std::nullopt);
    EXPECT_EQ(plain.maximum(2), -3);
    EXPECT_EQ(plain.minimum(0), 1);
    EXPECT_FALSE(plain.hasExtremes());
    EXPECT_TRUE(plain.hasGaps());
    EXPECT_EQ(plain.maxValue(), 1);
    EXPECT_EQ(plain.lastValue(), -3);
    EXPECT_THAT(plain.values(), SameValues(std::vector<double>{1, nan, -3}));
    // totalAppended 10 with size 2: no open group; samples 1 and 2 form the one whole group.
    EXPECT_THAT(plain.completedGroups(2, 5, GroupReduction::mean), SameValues(std::vector<double>{-3}));

    // With a peak function, the high becomes the maximum while the minimum stays the value.
    const MappedSeries peaks(std::span<const Point>(points), 3, time, value,
                             [](const Point& p) { return std::optional<double>(p.high); });
    EXPECT_TRUE(peaks.hasExtremes());
    EXPECT_EQ(peaks.maximum(2), 9);
    EXPECT_EQ(peaks.minimum(2), -3);
}

// emptySeries returns the same shared object each time: a one-slot SampleHistory with nothing
// appended. A default CPUHistory points its user and system series at it.
TEST(ChartSeries, EmptySeriesIsOneSharedEmptySlot) {
    const SharedSeries empty = emptySeries();
    EXPECT_EQ(empty, emptySeries());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(empty->totalAppended(), 0u);
    const auto* history = dynamic_cast<const SampleHistory*>(empty.get());
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->capacity(), 1u);

    const CPUHistory cpu;
    EXPECT_EQ(cpu.user, empty);
    EXPECT_EQ(cpu.system, empty);
    EXPECT_EQ(referenceDate.time_since_epoch(), seconds(978'307'200));
}

// niceTop rounds a positive finite value up to a round figure: 101 becomes 200, 31 becomes 40, 7
// becomes 8 and 850 becomes 1000, while values already round stay. Zero, negative, NaN and
// infinite inputs give 1.
TEST(ChartScale, NiceTop) {
    const struct {
        double x;
        double top;
    } cases[] = {
        {0, 1},     {-3, 1},    {nan, 1},   {std::numeric_limits<double>::infinity(), 1},
        {100, 100}, {101, 200}, {0.7, 0.8}, {850, 1000},
        {7, 8},     {1, 1},     {9, 10},    {0.05, 0.05},
        {31, 40},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ChartScale::niceTop(c.x), c.top) << c.x;
    }
    // Scales compare by kind and bounds, so a fixed scale differs from an automatic one even with
    // the same top.
    EXPECT_EQ(ChartScale::fixed(0, 100), ChartScale::fixed(0, 100));
    EXPECT_NE(ChartScale::fixed(0, 100), ChartScale::fixed(0, 50));
    EXPECT_NE(ChartScale::fixed(0, 1), ChartScale::automatic(1));
    EXPECT_EQ(ChartScale::automatic(1), ChartScale::automatic(1.0));
}

}  // namespace chart_series_tests
}  // namespace varnel
