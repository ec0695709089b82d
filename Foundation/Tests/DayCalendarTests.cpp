#include "Foundation/DayCalendar.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <chrono>
#include <sstream>
#include <vector>
#include "Foundation/Tests/Support/ZonePython.h"

namespace varnel {
namespace day_calendar_tests {

using namespace std::chrono;

constexpr const char* systemRoot = "/usr/share/zoneinfo";

Date at(sys_seconds t) { return Date(t); }

struct DayCase {
    const char* zone;
    const char* day;              // the local day, YYYY-MM-DD
    sys_seconds start;            // its first instant
    std::chrono::seconds length;  // to the next day's first instant
};

// Worked out by hand from the zones' rules: the days when clocks change, and midnights skipped.
const std::vector<DayCase> dayCases{
    // Cuba moves 00:00 to 01:00 (UTC−5 to UTC−4): the day starts at 01:00, 05:00 UTC.
    {"America/Havana", "2024-03-10", sys_days{2024y / March / 10} + 5h, 23h},
    // Central Europe: 02:00 to 03:00 and back; midnight at UTC+1.
    {"Europe/Madrid", "2024-03-31", sys_days{2024y / March / 30} + 23h, 23h},
    {"Europe/Madrid", "2024-10-27", sys_days{2024y / October / 26} + 22h, 25h},
    {"Europe/Madrid", "2024-07-21", sys_days{2024y / July / 20} + 22h, 24h},
    // New South Wales: 02:00 to 03:00 on the first Sunday of October; midnight at UTC+10.
    {"Australia/Sydney", "2024-10-06", sys_days{2024y / October / 5} + 14h, 23h},
    // Lebanon moves 00:00 to 01:00 (UTC+2 to UTC+3).
    {"Asia/Beirut", "2024-03-31", sys_days{2024y / March / 30} + 22h, 23h},
    // Chile: Saturday 24:00 becomes Sunday 01:00 (UTC−4 to UTC−3) and Saturday 24:00 goes back to
    // 23:00, so the Saturday has 25 hours.
    {"America/Santiago", "2024-09-08", sys_days{2024y / September / 8} + 4h, 23h},
    {"America/Santiago", "2024-04-06", sys_days{2024y / April / 6} + 3h, 25h},
    {"UTC", "2024-02-29", sys_days{2024y / February / 29}, 24h},
};

std::shared_ptr<const icu::TimeZone> zoneNamed(const char* name) {
    static SystemTimeZones zones(systemRoot);
    return zones.zoneOrUTC(name);
}

TEST(DayCalendar, DaysStartAtTheirFirstInstantAndLastUntilTheNextDaysStart) {
    if (!std::filesystem::is_directory(systemRoot)) GTEST_SKIP() << "no tzdata";
    for (const DayCase& c : dayCases) {
        DayCalendar calendar(*zoneNamed(c.zone));
        const Date start = at(c.start);
        for (const Date inside : {start, start + c.length / 2, start + c.length - 1ms}) {
            EXPECT_EQ(calendar.startOfDay(inside), start) << c.zone << " " << c.day;
            EXPECT_EQ(calendar.startOfDay(inside, 1), start + c.length) << c.zone << " " << c.day;
            EXPECT_TRUE(calendar.isSameDay(inside, start)) << c.zone << " " << c.day;
        }
        EXPECT_EQ(calendar.startOfDay(start + c.length), start + c.length) << c.zone << " " << c.day;
        EXPECT_FALSE(calendar.isSameDay(start - 1ms, start)) << c.zone << " " << c.day;
        EXPECT_FALSE(calendar.isSameDay(start + c.length, start)) << c.zone << " " << c.day;
        EXPECT_EQ(calendar.startOfDay(start + c.length, -1), start) << c.zone << " " << c.day;
    }
}

TEST(DayCalendar, DaysEqualPythonZoneinfo) {
    if (!std::filesystem::is_directory(systemRoot)) GTEST_SKIP() << "no tzdata";
    for (const DayCase& c : dayCases) {
        std::string why;
        const auto output = testing::runZonePython({"day", systemRoot, c.zone, c.day}, why);
        if (!output) GTEST_SKIP() << why;
        std::istringstream line(*output);
        std::int64_t start = 0;
        std::int64_t length = 0;
        line >> start >> length;
        EXPECT_EQ(start, c.start.time_since_epoch().count()) << c.zone << " " << c.day;
        EXPECT_EQ(length, c.length.count()) << c.zone << " " << c.day;
    }
}

TEST(DayCalendar, CountsDaysAcrossMonthsAndYears) {
    DayCalendar calendar(*SystemTimeZones::utc());
    const Date newYearsEve = at(sys_days{2023y / December / 31} + 15h);
    struct Case {
        int days;
        sys_days start;
    };
    for (const Case& c :
         {Case{0, sys_days{2023y / December / 31}}, Case{1, sys_days{2024y / January / 1}},
          Case{60, sys_days{2024y / February / 29}}, Case{-31, sys_days{2023y / November / 30}},
          Case{367, sys_days{2025y / January / 1}}}) {
        EXPECT_EQ(calendar.startOfDay(newYearsEve, c.days), at(c.start)) << c.days;
    }
}

TEST(DayCalendar, LocalHoursFollowTheZone) {
    if (!std::filesystem::is_directory(systemRoot)) GTEST_SKIP() << "no tzdata";
    DayCalendar madrid(*zoneNamed("Europe/Madrid"));
    struct Case {
        sys_seconds instant;
        int hour;
    };
    for (const Case& c : {Case{sys_days{2024y / July / 21} + 10h + 30min, 12},      // UTC+2
                          Case{sys_days{2024y / January / 15} + 23h + 59min, 0},    // UTC+1, next day
                          Case{sys_days{2024y / March / 31} + 1h, 3},               // just after the gap
                          Case{sys_days{2024y / March / 31} + 1h - 1s, 1},          // just before it
                          Case{sys_days{2024y / October / 27} + 0h + 30min, 2},     // first 02:30
                          Case{sys_days{2024y / October / 27} + 1h + 30min, 2}}) {  // second 02:30
        EXPECT_EQ(madrid.hour(at(c.instant)), c.hour);
    }
}

TEST(DayCalendar, CopiesWorkApart) {
    if (!std::filesystem::is_directory(systemRoot)) GTEST_SKIP() << "no tzdata";
    DayCalendar sydney(*zoneNamed("Australia/Sydney"));
    DayCalendar copy = sydney;
    const Date instant = at(sys_days{2024y / October / 6} + 3h);
    EXPECT_EQ(copy.startOfDay(instant), sydney.startOfDay(instant));
    DayCalendar moved = std::move(copy);
    EXPECT_EQ(moved.hour(instant), 14);
}

}  // namespace day_calendar_tests
}  // namespace varnel
