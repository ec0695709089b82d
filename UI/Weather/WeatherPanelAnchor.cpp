/*
 * Builds the ids that tie a day's side panel to that day's row by finding the calendar day of an
 * instant in a zone. The overload taking a name resolves the zone through SystemTimeZones, falling
 * back to UTC, and forwards to the TimeZone overload.
 */
#include "UI/Weather/WeatherPanelAnchor.h"

#include <unicode/timezone.h>

#include <chrono>
#include <cstdio>
#include "Foundation/SystemTimeZones.h"

namespace varnel {

std::string WeatherPanelAnchor::day(Date date, const icu::TimeZone& timeZone) {
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch());
    std::int32_t raw = 0;
    std::int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    timeZone.getOffset(static_cast<UDate>(milliseconds.count()), false, raw, daylight, status);
    // A failed offset lookup counts as offset zero, so the day becomes the UTC day.
    const std::chrono::milliseconds offset(U_SUCCESS(status) ? std::int64_t{raw} + daylight : 0);
    // The calendar is the proleptic Gregorian one; a year before the first is told by its era year.
    const std::chrono::year_month_day local(std::chrono::floor<std::chrono::days>(
        std::chrono::sys_time<std::chrono::milliseconds>(milliseconds + offset)));
    const int year = static_cast<int>(local.year());
    char text[48];
    // Years before 1 are written as era years: year 0 gives 1, and year -1 gives 2.
    std::snprintf(text, sizeof text, "weather.day.%d-%02u-%02u", year > 0 ? year : 1 - year,
                  static_cast<unsigned>(local.month()), static_cast<unsigned>(local.day()));
    return text;
}

std::string WeatherPanelAnchor::day(Date date, std::string_view timeZoneID) {
    return day(date, *SystemTimeZones::shared().zoneOrUTC(timeZoneID));
}

}  // namespace varnel
