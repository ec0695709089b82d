#include "UI/Weather/WeatherPanelAnchor.h"

#include <gtest/gtest.h>

#include <chrono>
#include "Foundation/SystemTimeZones.h"

namespace varnel {
namespace weather_panel_anchor_tests {

Date utc(int year, unsigned month, unsigned day, int hour, int minute = 0) {
    const std::chrono::sys_days days{std::chrono::year(year) / month / day};
    return Date(days + std::chrono::hours(hour) + std::chrono::minutes(minute));
}

TEST(WeatherPanelAnchor, TheDayIsThePlacesWhateverTheMachinesZone) {
    struct Case {
        Date date;
        const char* zone;
        const char* anchor;
    };
    const Case cases[] = {
        {utc(2027, 1, 1, 12), "Europe/Madrid", "weather.day.2027-01-01"},
        {utc(2026, 3, 7, 0), "UTC", "weather.day.2026-03-07"},
        // 31 December 20:00 in New York is already 1 January on a machine in Madrid (or UTC).
        {utc(2027, 1, 1, 1), "America/New_York", "weather.day.2026-12-31"},
        // 23:30 on the 12th in UTC is the 13th an hour east.
        {utc(2026, 12, 12, 23, 30), "Europe/Madrid", "weather.day.2026-12-13"},
        // Across the spring change in Madrid, the day of the change.
        {utc(2024, 3, 31, 1, 30), "Europe/Madrid", "weather.day.2024-03-31"},
        // An unknown zone is the zone of offset zero.
        {utc(2026, 12, 31, 23, 59), "Nowhere/Atlantis", "weather.day.2026-12-31"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WeatherPanelAnchor::day(c.date, c.zone), c.anchor) << c.zone;
        const auto zone = SystemTimeZones::shared().zoneOrUTC(c.zone);
        EXPECT_EQ(WeatherPanelAnchor::day(c.date, *zone), c.anchor) << c.zone;
    }
    EXPECT_EQ(WeatherPanelAnchor::hours, "weather.hours");
}

}  // namespace weather_panel_anchor_tests
}  // namespace varnel
