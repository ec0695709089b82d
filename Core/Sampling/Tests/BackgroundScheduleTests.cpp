/*
 * Tests BackgroundSchedule, the helper that fixes the background cadence and its wall-clock slots.
 * Each test walks a table of cases and checks every case on its own, tagging failures with the
 * input. The cases cover interval choice, the durations derived from an interval, slot numbers and
 * wake-ups including dates before 1970 and at the ends of the representable range, and the due
 * test that compares a date's slot with the last one read.
 */
#include "Core/Sampling/BackgroundSchedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace varnel {
namespace background_schedule_tests {

using namespace std::chrono_literals;

// Dates are given as a duration since the epoch, so negative durations stand for dates before
// 1970.
Date dateAt(Duration sinceEpoch) { return Date(sinceEpoch); }

TEST(BackgroundScheduleTests, IntervalKeepsOnlyTheExactOptions) {
    struct Case {
        std::optional<double> seconds;
        Duration expected;
    };
    // Only exactly 2, 5, 10, 30 and 60 s pass through; a near miss such as 30.0000001, a value
    // such as 7, and zero, negative, absent, NaN or infinite input all fall back to 5 s.
    const Case cases[] = {
        {2, 2s},
        {5, 5s},
        {10, 10s},
        {30, 30s},
        {60, 60s},
        {30.0000001, 5s},
        {29.999999999, 5s},
        {7, 5s},
        {0, 5s},
        {-30, 5s},
        {std::nullopt, 5s},
        {std::nan(""), 5s},
        {std::numeric_limits<double>::infinity(), 5s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BackgroundSchedule::interval(c.seconds), c.expected)
            << (c.seconds ? std::to_string(*c.seconds) : "absent");
    }
}

// The expected values imply a baseline age of three intervals but never under 5 s (1 s gives 5 s,
// 2 s gives 6 s), a tolerance of five sixths of the interval, and an offset of one sixtieth of it.
TEST(BackgroundScheduleTests, DerivedDurations) {
    EXPECT_EQ(BackgroundSchedule::maxBaselineAge(2s), 6s);
    EXPECT_EQ(BackgroundSchedule::maxBaselineAge(1s), 5s);
    EXPECT_EQ(BackgroundSchedule::maxBaselineAge(60s), 180s);
    EXPECT_EQ(BackgroundSchedule::tolerance(60s), 50s);
    // 25 s / 6, truncated to whole nanoseconds.
    EXPECT_EQ(BackgroundSchedule::tolerance(5s), Duration(4'166'666'666));
    EXPECT_EQ(BackgroundSchedule::offset(60s), 1s);
    EXPECT_EQ(BackgroundSchedule::offset(5s), Duration(83'333'333));
}

// Slot numbers and wake-ups of one date: slot = floor(date / interval); the wake comes at `now`
// plus the time to the next boundary in whole milliseconds rounded up, plus interval / 60.
TEST(BackgroundScheduleTests, SlotAndNextWake) {
    // 1 700 000 040 s is a whole multiple of 2, 5, 10 and 60 s.
    constexpr Duration boundary = 1'700'000'040s;
    struct Case {
        const char* name;
        Duration sinceEpoch;
        Duration interval;
        std::int64_t slot;
        Duration wakeAfterNow;
    };
    // Worked case: boundary + 3.25 s with a 5 s interval is slot 340 000 008, which is 1 700 000
    // 040 / 5. The next boundary is 1.75 s away, and 5 s / 60 = 83 333 333 ns is added to that
    // wake.
    const Case cases[] = {
        {"3.25 s into a 5 s slot", boundary + 3250ms, 5s, 340'000'008, 1750ms + Duration(83'333'333)},
        {"exactly on a boundary", boundary, 5s, 340'000'008, 5000ms + Duration(83'333'333)},
        {"0.4 ms to go rounds up to 1 ms", boundary - Duration(400'000), 5s, 340'000'007,
         1ms + Duration(83'333'333)},
        {"1 ns past a boundary", boundary + 1ns, 5s, 340'000'008, 5000ms + Duration(83'333'333)},
        {"60 s interval", boundary + 59s, 60s, 28'333'334, 1000ms + 1s},
        {"epoch itself", 0s, 2s, 0, 2000ms + Duration(33'333'333)},
        {"before 1970: -0.5 s floors to slot -1", -500ms, 2s, -1, 500ms + Duration(33'333'333)},
        {"before 1970: exactly -2 s", -2s, 2s, -1, 2000ms + Duration(33'333'333)},
        {"before 1970: -2.5 s", -2500ms, 2s, -2, 500ms + Duration(33'333'333)},
        // The earliest representable date: no intermediate product may overflow.
        {"earliest date", Duration(std::numeric_limits<std::int64_t>::min()), 5s, -1'844'674'408,
         1855ms + Duration(83'333'333)},
        {"latest date", Duration(std::numeric_limits<std::int64_t>::max()), 5s, 1'844'674'407,
         3146ms + Duration(83'333'333)},
        // A non-positive interval is treated as the default 5 s rather than divided by.
        {"zero interval", boundary + 3250ms, 0s, 340'000'008, 1750ms + Duration(83'333'333)},
        {"negative interval", boundary + 3250ms, -2s, 340'000'008, 1750ms + Duration(83'333'333)},
    };
    // Any instant works here, since only the wake's distance from it is checked.
    const ContinuousInstant now(12'345s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BackgroundSchedule::slot(dateAt(c.sinceEpoch), c.interval), c.slot);
        EXPECT_EQ(BackgroundSchedule::nextWake(dateAt(c.sinceEpoch), now, c.interval) - now, c.wakeAfterNow);
    }
}

TEST(BackgroundScheduleTests, DueWhenTheSlotDiffersFromTheLastOne) {
    const Date date = dateAt(1'700'000'003s);
    const std::int64_t own = BackgroundSchedule::slot(date, 5s);
    struct Case {
        std::optional<std::int64_t> lastSlot;
        bool due;
    };
    // A missing last slot, or one differing by a single slot in either direction, makes the date
    // due.
    const Case cases[] = {{std::nullopt, true}, {own, false}, {own + 1, true}, {own - 1, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(BackgroundSchedule::isDue(c.lastSlot, date, 5s), c.due)
            << (c.lastSlot ? std::to_string(*c.lastSlot - own) : "no last slot");
    }
}

}  // namespace background_schedule_tests
}  // namespace varnel
