#pragma once

#include <optional>
#include <span>
#include <vector>
#include "Foundation/Clock.h"
#include "Foundation/DayCalendar.h"
#include "Weather/DailyForecast.h"
#include "Weather/ForecastStep.h"
#include "Weather/WeatherCondition.h"

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

// The days of a forecast, built from its steps in the local calendar days of the place. Pure
// functions of their arguments, except that the summaries' texts come from the shared catalog.

namespace varnel::DailySummary {

/// The most days a forecast gives.
inline constexpr std::size_t mostDays = 7;

/// The condition that covers most hours of the steps, unknown ones left out; of two with equal
/// hours the higher ranked, and of two of equal rank too (rain and snow) the one met first in the
/// steps' order. None when no step has a known condition.
std::optional<WeatherCondition> dominantCondition(std::span<const ForecastStep> steps);

/// The single condition of a day's steps, judged by the daytime steps (middle hours 8 to 19, or
/// all the steps when none is): the dominant condition of its precipitating steps when they add up
/// to more than one hour, else the dominant condition of them all, else unknown.
WeatherCondition condition(std::span<const ForecastStep> steps, DayCalendar& calendar);
/// The same, with the steps' middle hours (one per step) already taken.
WeatherCondition condition(std::span<const ForecastStep> steps, std::span<const int> middleHours);

/// The forecast of the local day starting at `dayStart` from its steps in start order, without its
/// summary text (empty, marked generated): the extremes of the steps' temperatures (with their
/// maxima and minima), the highest probability, the total amount (as given, whatever the steps'
/// lengths), the highest wind, gust and UV index, and the prevailing direction of the winds
/// weighted by speed (none below a consistency of 0.4). None when no step gives a temperature.
std::optional<DailyForecast> day(Date dayStart, std::span<const ForecastStep> steps, DayCalendar& calendar);

/// The days of a place's forecast in date order, at most seven, from its steps in any order, the
/// place's time zone and the present moment. Steps that have ended by `now` are left out; each
/// other step belongs wholly to the local day it starts in. Today is given when one of its steps
/// remains, a later day when its steps add up to more than eleven hours; days before today and
/// days without a temperature are left out. Each day carries its summary in words, in the language
/// of WeatherLanguage::code(), the temperature compared with the day given before it.
std::vector<DailyForecast> days(std::span<const ForecastStep> steps, const icu::TimeZone& timeZone, Date now);

}  // namespace varnel::DailySummary
