/*
 * Tests TieredHistory, which keeps a live tier of points, an hour tier of one-minute spans and a
 * day tier of fifteen-minute spans, holding 60, 60 and 96 entries. Each append goes to the live
 * tier, adding a gap point when the sample is late. When a sample falls in a later slot, the open
 * minute or quarter is closed into a span with its mean, maximum and minimum, and gap spans fill
 * the empty slots in between. The tests cover lateness rules, clock steps back, non-finite input,
 * slot numbering before 1970, battery power averaging and removeAll. Helpers build dates and
 * compare the spans in a ring.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Core/Samples/TieredHistory.h"

namespace varnel {
namespace tiered_history_tests {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A wall-clock date on 2024-03-01 UTC.
Date at(int hour, int minute, double second = 0) {
    // Hours may be negative or above 23: at(-14, 2) falls on the day before and at(34, 0) on the
    // day after. Fractional seconds are rounded to nanoseconds.
    return sys_days{2024y / March / 1} + hours(hour) + minutes(minute) +
           round<nanoseconds>(duration<double>(second));
}

Date offset(Date date, double secondsLater) {
    return date + round<nanoseconds>(duration<double>(secondsLater));
}

// A span as the tests expect it: its start and its mean, maximum and minimum (absent for a gap).
struct ExpectedSpan {
    Date start;
    std::optional<double> mean, maximum, minimum;
};

// A gap span has no mean, maximum or minimum.
ExpectedSpan gapAt(Date start) { return {start, {}, {}, {}}; }

std::vector<ExpectedSpan> gaps(Date first, int count, std::chrono::seconds step) {
    std::vector<ExpectedSpan> all;
    for (int i = 0; i < count; ++i)
        all.push_back(gapAt(first + i * step));
    return all;
}

void expectSpans(const RingBuffer<HistorySpan<double>>& ring, const std::vector<ExpectedSpan>& expected) {
    // The count is asserted first, so indexing below stays in range.
    ASSERT_EQ(ring.count(), static_cast<std::int64_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "span " << i);
        const HistorySpan<double>& span = ring[static_cast<std::int64_t>(i)];
        EXPECT_EQ(span.timestamp, expected[i].start);
        EXPECT_EQ(span.value, expected[i].mean);
        EXPECT_EQ(span.maximum, expected[i].maximum);
        EXPECT_EQ(span.minimum, expected[i].minimum);
        EXPECT_EQ(span.isGap(), !expected[i].mean.has_value());
    }
}

std::vector<std::optional<double>> liveValues(const TieredHistory<double>& history) {
    std::vector<std::optional<double>> values;
    // Gap points are kept as absent values, so their positions show in the result.
    for (const auto& point : history.live())
        values.push_back(point.value);
    return values;
}

TEST(TieredHistoryTests, FirstSampleGoesToTheLiveTierOnly) {
    TieredHistory<double> history;
    history.append(0.5, at(10, 0), 2);
    ASSERT_EQ(history.live().count(), 1);
    EXPECT_EQ(history.live()[0], (HistoryPoint<std::optional<double>>{at(10, 0), 0.5}));
    EXPECT_TRUE(history.hour().isEmpty());
    EXPECT_TRUE(history.day().isEmpty());
    // Tier sizes: 60 live points, 60 minutes and 96 quarter hours.
    EXPECT_EQ(history.live().capacity(), 60);
    EXPECT_EQ(history.hour().capacity(), 60);
    EXPECT_EQ(history.day().capacity(), 96);
}

TEST(TieredHistoryTests, GapPointWhenTheNextSampleIsLate) {
    struct Case {
        double previousInterval, interval, elapsed;
        std::optional<double> gapAfter;  // seconds after the previous sample; absent for no gap
    };
    // A sample is late when more than 2.5 times the larger of the two intervals has passed since
    // the last one. For {2, 2, 5} the limit is 5, so there is no gap, while 5.1 adds one. For {1,
    // 10, 25.1} the limit is 25 from the new interval. The gap point sits one previous interval
    // after the last sample: 10 s in the {10, 1} row and 1 s in the {1, 10} row.
    const Case cases[] = {
        {2, 2, 2, {}},   {2, 2, 5, {}},    {2, 2, 5.1, 2},       {10, 1, 25, {}},   {10, 1, 25.001, 10},
        {1, 10, 25, {}}, {1, 10, 25.1, 1}, {0.5, 0.5, 1.3, 0.5}, {60, 60, 151, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.previousInterval << " then " << c.interval << " after " << c.elapsed);
        TieredHistory<double> history;
        const Date first = at(10, 0, 1);
        history.append(1, first, c.previousInterval);
        history.append(2, offset(first, c.elapsed), c.interval);
        const auto& live = history.live();
        if (c.gapAfter) {
            ASSERT_EQ(live.count(), 3);
            EXPECT_EQ(live[1].timestamp, offset(first, *c.gapAfter));
            EXPECT_EQ(live[1].value, std::nullopt);
        } else {
            ASSERT_EQ(live.count(), 2);
        }
        EXPECT_EQ(live.newest()->timestamp, offset(first, c.elapsed));
        EXPECT_EQ(live.newest()->value, 2);
    }
}

TEST(TieredHistoryTests, ClockStepsBackAreIgnoredUpToAMinuteAndResetBeyond) {
    struct Case {
        double back;
        bool resets;
        Date minute;  // start of the minute of the stepped-back sample, when it resets
    };
    const Case cases[] = {
        {0, false, {}},
        {0.5, false, {}},
        {30, false, {}},
        {60, false, {}},
        {60.000001, true, at(10, 1)},  // 10:01:29.999999
        {61, true, at(10, 1)},         // 10:01:29
        {86400, true, at(-14, 2)},     // the day before, 10:02:30
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.back);
        TieredHistory<double> history;
        // Two closed minutes and an open third, so every tier and both buckets hold something.
        for (int s = 0; s <= 150; s += 10)
            history.append(s, at(10, 0, s), 10);
        const auto liveBefore = history.live();
        const auto hourBefore = history.hour();
        const auto dayBefore = history.day();
        ASSERT_EQ(hourBefore.count(), 2);

        // Steps back of up to 60 s are dropped, leaving all three tiers as they were. Anything
        // beyond 60 s clears every tier and starts again from the stepped sample.
        const Date stepped = offset(at(10, 2, 30), -c.back);
        history.append(-1, stepped, 30);
        if (!c.resets) {
            EXPECT_EQ(history.live(), liveBefore);
            EXPECT_EQ(history.hour(), hourBefore);
            EXPECT_EQ(history.day(), dayBefore);
            continue;
        }
        ASSERT_EQ(history.live().count(), 1);
        EXPECT_EQ(history.live()[0].timestamp, stepped);
        EXPECT_EQ(history.live()[0].value, -1);
        EXPECT_TRUE(history.hour().isEmpty());
        EXPECT_TRUE(history.day().isEmpty());
        // The buckets restarted too: the next minute closes a span of the new sample only, and a
        // sample right after is measured from the new date (no gap point).
        history.append(3, c.minute + 60s, 30);
        expectSpans(history.hour(), {{c.minute, -1, -1, -1}});
        EXPECT_EQ(history.live().count(), 2);
    }
}

TEST(TieredHistoryTests, NonFiniteValuesChangeNothing) {
    for (double bad : {nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        TieredHistory<double> history;
        history.append(1, at(10, 0, 0), 2);
        history.append(bad, at(10, 5, 0), 2);  // would add a gap point and close a minute
        EXPECT_EQ(history.live().count(), 1);
        EXPECT_TRUE(history.hour().isEmpty());
        // Still measured from the last accepted sample: 4 s is not late.
        history.append(2, at(10, 0, 4), 2);
        EXPECT_EQ(liveValues(history), (std::vector<std::optional<double>>{1, 2}));
    }
}

TEST(TieredHistoryTests, NonFiniteBatteryValuesChangeNothing) {
    TieredHistory<sampling::BatteryHistoryValue> history;
    history.append(sampling::BatteryHistoryValue(0.5, 10), at(10, 0, 0), 5);
    // An infinite charge is rejected.
    history.append(sampling::BatteryHistoryValue(inf, 10), at(10, 0, 5), 5);
    // A NaN power is rejected too, while an absent power is accepted, so only the first and last
    // samples remain.
    history.append(sampling::BatteryHistoryValue(0.5, nan), at(10, 0, 10), 5);
    history.append(sampling::BatteryHistoryValue(0.6, std::nullopt), at(10, 0, 12.5), 5);
    ASSERT_EQ(history.live().count(), 2);
    EXPECT_EQ(history.live()[1].value, sampling::BatteryHistoryValue(0.6, std::nullopt));
}

TEST(TieredHistoryTests, AMinuteClosesWithTheFirstSampleOfTheNext) {
    TieredHistory<double> history;
    // Every 2 s from 10:00:00 to 10:00:58, values 0 … 29 (out of order, so the extremes are not
    // the first or last).
    for (int i = 0; i < 30; ++i)
        history.append((i * 7) % 30, at(10, 0, 2 * i), 2);
    EXPECT_TRUE(history.hour().isEmpty());
    // The 100 closes the 10:00 minute but falls into the next minute, so it is not part of that
    // span.
    history.append(100, at(10, 1, 0), 2);
    // A single minute does not close a quarter hour, so the day tier stays empty.
    expectSpans(history.hour(), {{at(10, 0), 14.5, 29, 0}});
    EXPECT_TRUE(history.day().isEmpty());
    EXPECT_EQ(history.live().count(), 31);
}

std::vector<ExpectedSpan> join(std::vector<ExpectedSpan> head, const std::vector<ExpectedSpan>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(TieredHistoryTests, PausesLeaveGapSpansBetweenSampledSlots) {
    struct Case {
        const char* name;
        Date resume;
        std::vector<ExpectedSpan> hour, day;
    };
    // Samples at 10:00:10 (1) and 10:00:30 (3), then nothing until `resume`.
    const ExpectedSpan ten{at(10, 0), 2, 3, 1};
    // Resuming at 10:10:05 fills minutes 10:01 to 10:09 with 9 gap spans. At 12:00:30, minutes
    // 10:01 to 11:59 are gaps and only the newest 60, from 11:00, fit. The day tier keeps the
    // 10:00 quarter followed by gap quarters from 10:15 onward.
    const Case cases[] = {
        {"next minute", at(10, 1, 0), {ten}, {}},
        {"10:00:30 to 10:10:05", at(10, 10, 5), join({ten}, gaps(at(10, 1), 9, 60s)), {}},
        {"next quarter hour", at(10, 15, 0), join({ten}, gaps(at(10, 1), 14, 60s)), {ten}},
        // The closed 10:00 minute is pushed out of the hour tier by 60 gap spans.
        {"10:00:30 to 12:00:30", at(12, 0, 30), gaps(at(11, 0), 60, 60s),
         join({ten}, gaps(at(10, 15), 7, 900s))},
        // 95 quarter hours between: the 10:00 quarter just stays in the 96-slot day tier.
        {"one day later", at(34, 0, 30), gaps(at(33, 0), 60, 60s), join({ten}, gaps(at(10, 15), 95, 900s))},
        {"one day and a quarter later", at(34, 15, 30), gaps(at(33, 15), 60, 60s),
         gaps(at(10, 15), 96, 900s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TieredHistory<double> history;
        history.append(1, at(10, 0, 10), 10);
        history.append(3, at(10, 0, 30), 10);
        history.append(5, c.resume, 2);
        expectSpans(history.hour(), c.hour);
        expectSpans(history.day(), c.day);
        // The live tier marks the pause with one gap point, one interval (10 s) after the last
        // sample.
        EXPECT_EQ(liveValues(history), (std::vector<std::optional<double>>{1, 3, std::nullopt, 5}));
        // The gap point is at 10:00:30 plus the 10 s interval.
        EXPECT_EQ(history.live()[2].timestamp, at(10, 0, 40));
    }
}

TEST(TieredHistoryTests, SlotsAreFloorDivisionsOfEpochSecondsAlsoBefore1970) {
    using H = TieredHistory<double>;
    const Date epoch{};
    struct Case {
        Date date;
        std::int64_t slotSeconds, slot;
    };
    // Slots are floor(seconds since epoch ÷ slot length), so 1 ns before the epoch is slot −1, not
    // 0. Likewise −60 s is −1 and −60 s − 1 ns is −2.
    const Case cases[] = {
        {epoch, 60, 0},
        {epoch + 59s + 999999999ns, 60, 0},
        {epoch + 60s, 60, 1},
        {epoch - 1ns, 60, -1},
        {epoch - 60s, 60, -1},
        {epoch - 60s - 1ns, 60, -2},
        {epoch - 899s, 900, -1},
        {epoch - 901s, 900, -2},
        {at(10, 7, 30), 900, (sys_days{2024y / March / 1}.time_since_epoch() / 1s) / 900 + 40},
        {sys_days{1900y / January / 1} + 30s, 60, -36816480},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(H::slotNumber(c.date, c.slotSeconds), c.slot) << c.slot;
        const Date start = H::slotStart(c.slot, c.slotSeconds);
        // Each slot's start is at or before the date, and its end is after the date.
        EXPECT_LE(start, c.date);
        EXPECT_GT(start + std::chrono::seconds(c.slotSeconds), c.date);
    }

    // The minute 1969-12-31 23:59 closes with the first sample after the epoch.
    H history;
    history.append(1, epoch - 30s, 10);
    history.append(2, epoch - 10s, 10);
    history.append(3, epoch + 10s, 10);
    // The minute before the epoch holds 1 and 2, giving mean 1.5.
    expectSpans(history.hour(), {{epoch - 60s, 1.5, 2, 1}});
}

TEST(TieredHistoryTests, BatteryPowerIsAveragedOverTheSamplesThatHaveIt) {
    TieredHistory<sampling::BatteryHistoryValue> history;
    // Minute 10:00 holds charges 0.3, 0.6 and 0.9, and two of them carry power, 10 and 20.
    history.append(sampling::BatteryHistoryValue(0.3, 10), at(10, 0, 0), 5);
    history.append(sampling::BatteryHistoryValue(0.6, std::nullopt), at(10, 0, 5), 5);
    history.append(sampling::BatteryHistoryValue(0.9, 20), at(10, 0, 10), 5);
    history.append(sampling::BatteryHistoryValue(0.5, std::nullopt), at(10, 1, 0), 5);
    history.append(sampling::BatteryHistoryValue(0.7, std::nullopt), at(10, 1, 5), 5);
    // The 10:02 sample closes minute 10:01, which holds 0.5 and 0.7.
    history.append(sampling::BatteryHistoryValue(0.8, std::nullopt), at(10, 2, 0), 5);

    ASSERT_EQ(history.hour().count(), 2);
    const HistorySpan<sampling::BatteryHistoryValue>& withPower = history.hour()[0];
    ASSERT_TRUE(withPower.value && withPower.maximum && withPower.minimum);
    EXPECT_DOUBLE_EQ(withPower.value->charge, 0.6);
    ASSERT_TRUE(withPower.value->power);
    // Power is averaged only over the samples that have it, (10 + 20) ÷ 2 = 15, while the charge
    // mean uses all three samples.
    EXPECT_DOUBLE_EQ(*withPower.value->power, 15);
    EXPECT_EQ(withPower.value->powerSamples, 1);
    // The maximum and minimum are whole samples, with their power kept.
    EXPECT_EQ(*withPower.maximum, sampling::BatteryHistoryValue(0.9, 20));
    EXPECT_EQ(*withPower.minimum, sampling::BatteryHistoryValue(0.3, 10));

    const HistorySpan<sampling::BatteryHistoryValue>& withoutPower = history.hour()[1];
    ASSERT_TRUE(withoutPower.value);
    EXPECT_DOUBLE_EQ(withoutPower.value->charge, 0.6);
    EXPECT_EQ(withoutPower.value->power, std::nullopt);
    EXPECT_EQ(withoutPower.value->powerSamples, 0);
    EXPECT_EQ(withoutPower.maximum->power, std::nullopt);
}

TEST(TieredHistoryTests, RemoveAllStartsOverAndTierCopiesKeepTheirContents) {
    TieredHistory<double> history;
    // 90 samples from 10:00:00 to 10:02:58 close minutes 10:00 and 10:01. The live tier keeps only
    // the newest 60.
    for (int s = 0; s < 180; s += 2)
        history.append(s, at(10, 0, s), 2);
    const RingBuffer<HistorySpan<double>> hourCopy = history.hour();
    const auto liveCopy = history.live();
    ASSERT_EQ(hourCopy.count(), 2);

    history.removeAll();
    EXPECT_TRUE(history.live().isEmpty());
    EXPECT_TRUE(history.hour().isEmpty());
    // The next sample is a first sample: no gap point although 10 minutes passed.
    history.append(7, at(10, 13, 0), 2);
    history.append(8, at(10, 14, 0), 2);
    EXPECT_EQ(liveValues(history), (std::vector<std::optional<double>>{7, std::nullopt, 8}));
    expectSpans(history.hour(), {{at(10, 13), 7, 7, 7}});

    // The copies taken before removeAll keep what they held, independent of the cleared history.
    EXPECT_EQ(hourCopy.count(), 2);
    EXPECT_EQ(hourCopy[1].value, 89);  // mean of 60, 62, … 118
    EXPECT_EQ(liveCopy.count(), 60);
    // The newest live point is the last sample, 178.
    EXPECT_EQ(liveCopy.newest()->value, 178);
}

}  // namespace tiered_history_tests
}  // namespace varnel
