#pragma once

#include <unicode/uversion.h>
#include <string>
#include <string_view>

#include "Foundation/Clock.h"

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace varnel {

/// The ids under which the weather dropdown reports the frames a day side panel is placed beside:
/// the hourly strip's card and one row per day. Pure functions, callable from any thread.
struct WeatherPanelAnchor {
    /// The hourly strip.
    static constexpr std::string_view hours = "weather.hours";

    /// "weather.day." and the day of `date` in the Gregorian calendar of `timeZone` (the place's), as
    /// year-month-day: the year in plain decimal digits, month and day with two digits
    /// ("weather.day.2026-03-07").
    static std::string day(Date date, const icu::TimeZone& timeZone);
    /// The same in the zone named `timeZoneID`, or the zone of offset zero when none has that name.
    static std::string day(Date date, std::string_view timeZoneID);
};

}  // namespace varnel
