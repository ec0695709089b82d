/*
 * Checks the short and long history ranges: that their raw strings read back exactly, and each
 * range's window, capacity, title, and for long ranges its days and slots. Titles depend on the
 * locale, so the first test sets en_US before anything is formatted.
 */
#include "UI/Values/HistoryRange.h"

#include <gtest/gtest.h>

#include "Foundation/LocaleSource.h"
#include "UI/Values/LongHistoryRange.h"

namespace varnel {
namespace history_range_tests {

TEST(HistoryRange, WindowsCapacitiesTitlesAndRawValues) {
    // The expected titles below separate number and unit with U+202F.
    LocaleSource::current().setLocale("en_US.UTF-8");
    const struct {
        HistoryRange range;
        const char* raw;
        double window;
        std::size_t capacity;
        const char* title;
    } cases[] = {
        {HistoryRange::live, "live", 120, 60, "2\u202Fmin"},
        {HistoryRange::hour, "hour", 3600, 60, "1\u202Fh"},
        {HistoryRange::day, "day", 86400, 96, "24\u202Fh"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toString(c.range), c.raw);
        EXPECT_EQ(historyRangeFromString(c.raw), c.range);
        // The second argument is the live span in seconds. live takes it as its window, while hour
        // and day keep 3600 and 86400.
        EXPECT_EQ(window(c.range, 120), c.window) << c.raw;
        EXPECT_EQ(capacity(c.range), c.capacity) << c.raw;
        EXPECT_EQ(title(c.range, 120), c.title) << c.raw;
    }
    EXPECT_EQ(window(HistoryRange::live, 300), 300);
    EXPECT_EQ(title(HistoryRange::live, 45), "45\u202Fs");
    // A live title splits the seconds into units: 3900 = 3600 + 300 reads as one hour and five
    // minutes.
    EXPECT_EQ(title(HistoryRange::live, 3900), "1\u202Fh 5\u202Fmin");
    // Raw values are case-sensitive, and the empty string matches no range.
    EXPECT_EQ(historyRangeFromString("Live"), std::nullopt);
    EXPECT_EQ(historyRangeFromString(""), std::nullopt);
    EXPECT_EQ(allHistoryRanges.front(), HistoryRange::live);
}

TEST(LongHistoryRange, SlotsAndTitles) {
    const struct {
        LongHistoryRange range;
        const char* raw;
        const char* title;
        std::int64_t days, window, slots, slotSeconds;
    } cases[] = {
        {LongHistoryRange::sevenDays, "sevenDays", "7\u202Fd", 7, 604800, 84, 7200},
        {LongHistoryRange::thirtyDays, "thirtyDays", "30\u202Fd", 30, 2592000, 90, 28800},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toString(c.range), c.raw);
        EXPECT_EQ(longHistoryRangeFromString(c.raw), c.range);
        EXPECT_EQ(title(c.range), c.title);
        EXPECT_EQ(days(c.range), c.days);
        // The window is days × 86400, and slots × slotSeconds covers it exactly: 84 × 7200 =
        // 604800 and 90 × 28800 = 2592000.
        EXPECT_EQ(window(c.range), c.window);
        EXPECT_EQ(slots(c.range), c.slots);
        EXPECT_EQ(slotSeconds(c.range), c.slotSeconds);
    }
    EXPECT_EQ(longHistoryRangeFromString("sevendays"), std::nullopt);
}

}  // namespace history_range_tests
}  // namespace varnel
