/*
 * Answers a report's time questions by linear scans. freshness classes the age, and currentNow
 * uses that class to choose between the stored current conditions and an hour entry. The span and
 * day queries filter against local days from a DayCalendar built per call. withWholeDayExtremes
 * folds temperatures seen earlier today, from the new report and the previous one, into today's
 * high, low, past extremes and coveredFrom.
 */
#include "Weather/WeatherReportQueries.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace varnel {
namespace {

using std::chrono::seconds;

constexpr seconds hourLength{3600};
constexpr seconds freshAge{10800};
constexpr seconds expiredAge{86400};
constexpr seconds restOfDayLength{43200};

// An hour entry spans [time, time + 1 h): one at 13:00 has ended at 14:00 but not at 13:59.
bool hasEnded(const HourlyForecast& hour, Date at) { return hour.time + hourLength <= at; }

}  // namespace

WeatherReport::Freshness freshness(const WeatherReport& report, Date at) {
    const auto age = at - report.fetchedAt;
    // A boundary falls into the older class: exactly 3 h is old, and exactly 24 h is expired.
    if (age < freshAge) return WeatherReport::Freshness::fresh;
    if (age < expiredAge) return WeatherReport::Freshness::old;
    return WeatherReport::Freshness::expired;
}

std::optional<CurrentConditions> currentNow(const WeatherReport& report, Date at) {
    switch (freshness(report, at)) {
        case WeatherReport::Freshness::fresh:
            return report.current;
        case WeatherReport::Freshness::expired:
            return std::nullopt;
        case WeatherReport::Freshness::old:
            break;
    }
    // The first entry in list order with time <= at < time + 1 h. With hours at 12:00 and 13:00
    // and at = 12:30, this is the 12:00 entry.
    const auto hour = std::ranges::find_if(report.hourly, [at](const HourlyForecast& entry) {
        return entry.time <= at && !hasEnded(entry, at);
    });
    if (hour == report.hourly.end()) return std::nullopt;
    CurrentConditions conditions;
    conditions.time = hour->time;
    conditions.condition = hour->condition;
    conditions.isDaylight = hour->isDaylight;
    conditions.temperature = hour->temperature;
    conditions.windSpeed = hour->windSpeed;
    conditions.windGust = hour->windGust;
    conditions.windDirection = hour->windDirection;
    conditions.uvIndex = hour->uvIndex;
    conditions.cloudCover = hour->cloudCover;
    // Pressure and visibility have no hourly counterpart, so they come from the report's own
    // current conditions.
    conditions.pressure = report.current.pressure;
    conditions.visibility = report.current.visibility;
    return conditions;
}

std::optional<ConditionsNow> conditionsNow(const WeatherReport& report, Date at) {
    const auto conditions = currentNow(report, at);
    if (!conditions) return std::nullopt;
    return ConditionsNow{conditions->temperature, conditions->condition, conditions->isDaylight};
}

std::span<const HourlyForecast> hoursFrom(const WeatherReport& report, Date from) {
    // The first unended hour starts the span; in an ascending list every later entry is unended
    // too. The span points into report.hourly and is invalid once that vector changes or the
    // report is gone.
    const auto first = std::ranges::find_if(
        report.hourly, [from](const HourlyForecast& hour) { return !hasEnded(hour, from); });
    return {first, report.hourly.end()};
}

std::vector<DailyForecast> daysFrom(const WeatherReport& report, Date from, const icu::TimeZone& timeZone) {
    DayCalendar calendar(timeZone);
    const Date start = calendar.startOfDay(from);
    std::vector<DailyForecast> kept;
    // Days before the local midnight of from are dropped. The stable sort then orders the rest by
    // date, and equal dates keep their list order.
    for (const DailyForecast& day : report.daily)
        if (day.date >= start) kept.push_back(day);
    std::ranges::stable_sort(kept, {}, &DailyForecast::date);
    return kept;
}

std::optional<DailyForecast> today(const WeatherReport& report, Date at, const icu::TimeZone& timeZone) {
    DayCalendar calendar(timeZone);
    const auto day = std::ranges::find_if(
        report.daily, [&](const DailyForecast& entry) { return calendar.isSameDay(entry.date, at); });
    if (day == report.daily.end()) return std::nullopt;
    return *day;
}

bool isRestOfDay(const DailyForecast& day, const icu::TimeZone& timeZone) {
    if (!day.coveredFrom) return false;
    DayCalendar calendar(timeZone);
    // When the calendar gives no next-day start, the overload answers false.
    return isRestOfDay(day, calendar.startOfDay(day.date, 1));
}

bool isRestOfDay(const DailyForecast& day, std::optional<Date> nextDayStart) {
    // With the next midnight at 24:00, a coveredFrom of 14:00 leaves 10 h and is a rest of day;
    // 11:00 leaves 13 h and is not.
    return day.coveredFrom && nextDayStart && *nextDayStart - *day.coveredFrom < restOfDayLength;
}

WeatherReport withWholeDayExtremes(WeatherReport fetched, const WeatherReport* previous,
                                   const icu::TimeZone& timeZone, Date now) {
    DayCalendar calendar(timeZone);
    // Today is [start, next start): two calendar computations instead of one per instant compared.
    const Date todayStart = calendar.startOfDay(now);
    const std::optional<Date> tomorrowStart = calendar.startOfDay(now, 1);
    // Without a next-day start, each instant falls back to the calendar's same-day test against
    // now.
    const auto isToday = [&](Date instant) {
        if (!tomorrowStart) return calendar.isSameDay(instant, now);
        return todayStart <= instant && instant < *tomorrowStart;
    };
    const auto todayIn = [&](const WeatherReport& report) {
        const auto day = std::ranges::find_if(
            report.daily, [&](const DailyForecast& entry) { return isToday(entry.date); });
        return day == report.daily.end() ? nullptr : &*day;
    };
    const DailyForecast* found = todayIn(fetched);
    if (!found) return fetched;
    // todayIn yields a const pointer, so its offset into fetched.daily recovers a mutable
    // reference to the same element.
    DailyForecast& day = fetched.daily[static_cast<std::size_t>(found - fetched.daily.data())];
    const DailyForecast* previousDay = previous ? todayIn(*previous) : nullptr;

    // The temperatures seen today, finite ones only.
    std::vector<double> seen;
    const auto see = [&](std::optional<double> value) {
        if (value && std::isfinite(*value)) seen.push_back(*value);
    };
    // The previous report's hours and current conditions count only when they are not after now,
    // so its forecasts for later hours never widen the day.
    if (isToday(fetched.current.time)) see(fetched.current.temperature);
    if (previousDay) {
        see(previousDay->pastHigh);
        see(previousDay->pastLow);
    }
    if (previous) {
        for (const HourlyForecast& hour : previous->hourly)
            if (isToday(hour.time) && hasEnded(hour, now)) see(hour.temperature);
        if (isToday(previous->current.time) && previous->current.time <= now)
            see(previous->current.temperature);
    }

    // The range spans the forecast high and low, when finite, plus every seen value. With high 20,
    // low 10 and an ended hour at 8, the day becomes 8 to 20, and pastLow and pastHigh are both 8.
    std::vector<double> all;
    for (const double value : {day.high, day.low})
        if (std::isfinite(value)) all.push_back(value);
    all.insert(all.end(), seen.begin(), seen.end());
    if (all.empty()) return fetched;

    // Coverage starts at the earlier of now and the new current time. It then moves back to the
    // earliest instant of today that the previous report saw: its day's coveredFrom or date, its
    // current time, and each of its hours of today, whether ended or not.
    Date coverage = std::min(now, fetched.current.time);
    if (previousDay) {
        if (previousDay->coveredFrom)
            coverage = std::min(coverage, *previousDay->coveredFrom);
        else if (isToday(previous->fetchedAt))
            // Only a report fetched today had its day for today through this merge as today.
            coverage = std::min(coverage, previousDay->date);
    }
    if (previous) {
        if (isToday(previous->current.time)) coverage = std::min(coverage, previous->current.time);
        for (const HourlyForecast& hour : previous->hourly)
            if (isToday(hour.time)) coverage = std::min(coverage, hour.time);
    }

    const auto [low, high] = std::ranges::minmax(all);
    day.high = high;
    day.low = low;
    // With nothing seen, past extremes carried in the new report are cleared.
    if (seen.empty()) {
        day.pastHigh.reset();
        day.pastLow.reset();
    } else {
        const auto [pastLow, pastHigh] = std::ranges::minmax(seen);
        day.pastHigh = pastHigh;
        day.pastLow = pastLow;
    }
    // Coverage within an hour of the day's start counts as the whole day. A report first seen at
    // 00:40 leaves coveredFrom unset; one first seen at 14:00 sets it to 14:00.
    if (coverage - day.date > hourLength)
        day.coveredFrom = coverage;
    else
        day.coveredFrom.reset();
    return fetched;
}

}  // namespace varnel
