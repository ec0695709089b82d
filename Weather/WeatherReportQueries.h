#pragma once

#include <optional>
#include <span>
#include <vector>
#include "Foundation/Clock.h"
#include "Foundation/DayCalendar.h"
#include "Weather/WeatherReport.h"

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace varnel {

// The questions the interface and the store ask of a report, and the merge that carries today's
// extremes from one report to the next. Pure functions: no clock is read, nothing is changed. Local
// days are those of the Gregorian calendar of the time zone passed (the place's). An hour entry
// covers [time, time + 3600 s) and has ended at t when time + 3600 s <= t.

/// `fresh` below 3 h of age (at − fetchedAt; negative ages included), `old` below 24 h, else
/// `expired`.
WeatherReport::Freshness freshness(const WeatherReport& report, Date at);

/// Below 3 h of age the report's `current` as it is; from 24 h none; in between the conditions of
/// the first hour that contains `at` (none when no hour does), with the report's pressure and
/// visibility and no felt temperature, dew point or humidity.
std::optional<CurrentConditions> currentNow(const WeatherReport& report, Date at);

/// The temperature (°C), condition and daylight flag of currentNow.
struct ConditionsNow {
    double temperature = 0;
    WeatherCondition condition = WeatherCondition::unknown;
    bool isDaylight = false;

    friend bool operator==(const ConditionsNow&, const ConditionsNow&) = default;
};
std::optional<ConditionsNow> conditionsNow(const WeatherReport& report, Date at);

/// The hours from the first one that has not ended at `from` to the end of the list (the hour
/// containing `from` included, one ending exactly at `from` not). Views into `report`.
std::span<const HourlyForecast> hoursFrom(const WeatherReport& report, Date from);

/// The days dated at or after the start of the local day containing `from`, sorted by date (stable).
std::vector<DailyForecast> daysFrom(const WeatherReport& report, Date from, const icu::TimeZone& timeZone);

/// The first day, in list order, dated in the local day of `at`.
std::optional<DailyForecast> today(const WeatherReport& report, Date at, const icu::TimeZone& timeZone);

/// Whether the day's forecasts cover less than its last 12 hours: `coveredFrom` lies less than
/// 43200 s before the next local midnight (false without `coveredFrom`).
bool isRestOfDay(const DailyForecast& day, const icu::TimeZone& timeZone);
/// The same with the start of the next local day already worked out (none: false), for callers
/// that keep their calendars.
bool isRestOfDay(const DailyForecast& day, std::optional<Date> nextDayStart);

/// `fetched` (N) with its day for today widened by what was seen earlier today: its high and low
/// take in N's current temperature (when timed today) and, from the place's previous report P,
/// today's past high and low, the temperatures of P's hours of today that have ended at `now` and
/// P's current temperature (when timed today, not after `now`); `pastHigh` and `pastLow` are the
/// extremes of those seen values. `coveredFrom` is the earliest moment of today that N or P saw,
/// kept only when more than an hour after the day's start. P's day for today adds its date (covered
/// from the start) only when P was itself fetched today, so a report from an earlier day, whose
/// day for today was then a future one, does not mark today covered from midnight. N comes back
/// unchanged when it has no day for today or nothing finite to merge.
WeatherReport withWholeDayExtremes(WeatherReport fetched, const WeatherReport* previous,
                                   const icu::TimeZone& timeZone, Date now);

}  // namespace varnel
