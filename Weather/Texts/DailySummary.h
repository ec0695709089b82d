#pragma once

#include "Foundation/DayCalendar.h"
#include "Weather/ForecastStep.h"
#include "Weather/Texts/DailySummaryPart.h"
#include "Weather/Texts/DailySummaryWindLevel.h"
#include "Weather/WeatherCondition.h"

// The vocabulary in which a forecast day is built and summarised: parts of the day, wind levels,
// the rank of a condition and the middle hour of a step, taken in the day calendar of the place
// (Foundation/DayCalendar.h). Pure functions of their arguments, callable from any thread (each
// thread with its own calendar).

namespace varnel::DailySummary {

/// The rank of a condition, a higher rank winning ties and choosing the most significant
/// precipitation: clear 1, mostly clear 2, partly cloudy 3, mostly cloudy 4, overcast 5, fog 6,
/// drizzle 7, light rain and light snow 8, showers and snow showers 9, rain, sleet and snow 10,
/// heavy rain, freezing rain and heavy snow 11, hail 12, thunderstorm 13, unknown 0.
int rank(WeatherCondition condition) noexcept;

/// Whether the condition is one of the thirteen precipitating ones, drizzle to hail.
bool isPrecipitating(WeatherCondition condition) noexcept;

/// The local hour (0 to 23) of the middle of a step, its start plus `hours` × 1800 s.
int middleHour(const ForecastStep& step, DayCalendar& calendar);

}  // namespace varnel::DailySummary
