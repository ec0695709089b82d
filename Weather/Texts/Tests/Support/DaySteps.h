#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include "Foundation/DayCalendar.h"
#include "Foundation/SystemTimeZones.h"
#include "Weather/ForecastStep.h"

// Hand-made forecast steps of one local day in Madrid (UTC+2 in June), for the day summary and day
// building tests.

namespace varnel::testing {

/// Madrid, its day calendar and the local midnight that starts 21 June 2024.
struct MadridDay {
    SystemTimeZones zones;
    std::shared_ptr<const icu::TimeZone> zone = zones.zoneOrUTC("Europe/Madrid");
    DayCalendar calendar{*zone};
    /// 2024-06-21 00:00 local time.
    Date midnight = Date(std::chrono::sys_days{std::chrono::year{2024} / 6 / 20} + std::chrono::hours(22));

    /// The instant `hour` hours after midnight (beyond 23 into the next days).
    Date at(int hour) const { return midnight + std::chrono::hours(hour); }

    /// A step from `hour` lasting `length` hours with `condition` and nothing else.
    ForecastStep step(int hour, int length = 1, WeatherCondition condition = WeatherCondition::cloudy) const {
        return ForecastStep{.start = at(hour), .hours = length, .condition = condition};
    }
};

}  // namespace varnel::testing
