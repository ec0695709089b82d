/*
 * Builds a made-up Madrid forecast from a clock reading alone. step derives each hourly
 * ForecastStep from a seven-row day table, indexed by whole local days since today's start, and
 * from sine curves of the local hour. report builds 168 steps from the current hour and copies the
 * first 24 into hourly entries. It rebuilds each of seven days from its own 24 steps and fills the
 * current conditions from the first step. Local hours and day starts come from one DayCalendar of
 * the place's zone, and store wraps the report with settings in a fixed WeatherStore.
 */
#include "Weather/WeatherMeasurementSample.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>
#include "Foundation/SystemTimeZones.h"
#include "Weather/Service/WeatherProviderInfo.h"
#include "Weather/Store/WeatherStore.h"
#include "Weather/Texts/DailySummarySentences.h"

namespace varnel::WeatherMeasurementSample {

namespace {

// One row of the week table: the day's condition and its precipitation chance, 0 to 1. step uses
// the full chance only in the rainy afternoon of a day at 0.5 or more, and a quarter of it
// otherwise.
struct DayRow {
    WeatherCondition condition;
    double chance;
};

/// The week, by the day's offset from today modulo 7.
constexpr std::array<DayRow, 7> week{{{WeatherCondition::partlyCloudy, 0.1},
                                      {WeatherCondition::showers, 0.6},
                                      {WeatherCondition::mostlyCloudy, 0.2},
                                      {WeatherCondition::clear, 0.0},
                                      {WeatherCondition::mostlyClear, 0.05},
                                      {WeatherCondition::rain, 0.8},
                                      {WeatherCondition::partlyCloudy, 0.3}}};

/// The region's name in the current locale; the code itself when the locale has none.
std::string regionName(const char* code) {
    icu::UnicodeString name;
    icu::Locale("", code).getDisplayCountry(icu::Locale::getDefault(), name);
    if (name.isEmpty()) return code;
    std::string text;
    name.toUTF8String(text);
    return text;
}

// A new calendar on each call, for the place's time-zone ID as SystemTimeZones resolves it; report
// makes one and hands it to every step.
DayCalendar calendar() { return DayCalendar(*SystemTimeZones::shared().zoneOrUTC(location().timeZoneID)); }

// The same hours, 8 to 18, as step's daytime flag, so isDaylight agrees with the step's cloud
// cover and UV.
bool isDaytimeHour(int hour) { return hour >= 8 && hour <= 18; }

}  // namespace

const WeatherLocation& location() {
    static const WeatherLocation madrid(*UUID::fromString("6E1C5B2A-0000-4000-8000-0000000000AA"), "Madrid",
                                        "Madrid, " + regionName("ES"), std::nullopt, 40.42, -3.7, 670.0,
                                        "Europe/Madrid", WeatherLocation::Origin::city);
    return madrid;
}

WeatherSettings settings() {
    return WeatherSettings(true, WeatherProviderID::openMeteo, {location()}, location().id, 60,
                           WeatherUnits::metric(), WeatherBarFormat::iconAndTemperature);
}

ForecastStep step(Date instant, Date dayStart, DayCalendar& days) {
    const int hour = days.hour(instant);
    const double sinceStart =
        std::chrono::duration<double, std::ratio<86400>>(days.startOfDay(instant) - dayStart).count();
    // lround absorbs days that are not 24 hours long: a day start 23 or 25 hours after today's
    // start gives 0.96 or 1.04, and both round to 1. The clamp keeps the table index nonnegative.
    const long k = std::max(0L, std::lround(sinceStart));
    const DayRow row = week[static_cast<std::size_t>(k % 7)];

    WeatherCondition condition = WeatherCondition::mostlyClear;
    double chance = row.chance * 0.25;
    double amount = 0;
    bool daytime = false;
    bool raining = false;
    // Before 08:00 every day is mostlyClear and dry, with a quarter of its chance. From 08:00 a
    // day below 0.5 shows its condition until 18:59, then mostlyClear. A rainier day shows its
    // condition from 08:00 and rains 0.8 an hour at the full chance from 12:00 to 19:59. From
    // 20:00 it keeps the mostlyClear default.
    if (hour >= 8) {
        if (row.chance < 0.5) {
            condition = hour < 19 ? row.condition : WeatherCondition::mostlyClear;
            daytime = hour < 19;
        } else if (hour <= 11) {
            condition = row.condition;
            daytime = true;
        } else if (hour <= 19) {
            condition = row.condition;
            chance = row.chance;
            amount = 0.8;
            daytime = hour < 19;
            raining = true;
        }
    }
    // A daily wave with its trough at 03:00 and its crest at 15:00. For today (k = 0) the
    // temperature runs from 6 to 18 and humidity from 0.8 to 0.5; later days lower the temperature
    // by k % 3, so day 2 peaks at 16.
    const double s1 = std::sin((hour - 9) / 24.0 * 2 * std::numbers::pi);
    // A wave in hour / 4 radians that keeps wind speed within 2 to 7 and gusts within 5 to 13.
    const double s2 = std::sin(hour * 0.25);

    ForecastStep result;
    result.start = instant;
    result.hours = 1;
    result.condition = condition;
    result.temperature = 6 * s1 + 12 - static_cast<double>(k % 3);
    result.windSpeed = (s2 + 1) * 2.5 + 2;
    result.windGust = (s2 + 1) * 4 + 5;
    // Turns 6° an hour from 200°: 00:00 gives 200 and 23:00 gives 338.
    result.windDirection = static_cast<double>((6 * hour + 200) % 360);
    result.cloudCover = raining ? 0.9 : daytime ? 0.45 : 0.2;
    // UV follows the temperature wave only in daytime hours and never goes below 0: it is 4 at
    // 15:00 and 0 at night.
    result.uvIndex = daytime && 4 * s1 >= 0 ? 4 * s1 : 0;
    result.humidity = 0.8 - 0.15 * (s1 + 1);
    result.precipitationProbability = chance;
    result.precipitationAmount = amount;
    return result;
}

WeatherReport report(Date now) {
    DayCalendar days = calendar();
    // Madrid's offsets are whole hours, so its hours start on the hours of UTC.
    const Date hourStart = std::chrono::floor<std::chrono::hours>(now);
    // The reference for step's day index: each step is numbered by whole local days since this
    // start.
    const Date dayStart = days.startOfDay(now);

    WeatherReport report;
    report.locationID = location().id;
    report.provider = WeatherProviderID::openMeteo;
    report.fetchedAt = now;
    report.validUntil = now + info(WeatherProviderID::openMeteo).minimumInterval;
    report.steps.reserve(stepCount);
    // The first step is the hour containing now, so report.steps.front() can feed the current
    // conditions.
    for (int i = 0; i < stepCount; ++i)
        report.steps.push_back(step(hourStart + std::chrono::hours(i), dayStart, days));

    // The first 24 steps become the hourly list. Their temperature is taken out of its optional,
    // which step always sets.
    for (std::size_t i = 0; i < WeatherReport::hourCount; ++i) {
        const ForecastStep& s = report.steps[i];
        HourlyForecast hour;
        hour.time = s.start;
        hour.condition = s.condition;
        hour.isDaylight = isDaytimeHour(days.hour(s.start));
        hour.temperature = *s.temperature;
        hour.precipitationProbability = s.precipitationProbability;
        hour.precipitationAmount = s.precipitationAmount;
        hour.windSpeed = s.windSpeed;
        hour.windGust = s.windGust;
        hour.windDirection = s.windDirection;
        hour.cloudCover = s.cloudCover;
        hour.uvIndex = s.uvIndex;
        hour.humidity = s.humidity;
        report.hourly.push_back(hour);
    }

    // The day starts once: a step falls on day j when it lies from its start up to the next.
    std::array<std::optional<Date>, 8> starts;
    for (int j = 0; j < 8; ++j)
        starts[static_cast<std::size_t>(j)] = days.startOfDay(now, j);
    std::optional<double> previousHigh;
    // Each day is built from 24 steps starting at its own local start, not from report.steps. This
    // gives today a full day even though its morning precedes the first step. A day whose start
    // the calendar cannot give is skipped.
    for (int j = 0; j < 7; ++j) {
        const std::optional<Date> start = starts[static_cast<std::size_t>(j)];
        if (!start) continue;
        std::vector<ForecastStep> own;
        for (int h = 0; h < 24; ++h)
            own.push_back(step(*start + std::chrono::hours(h), dayStart, days));
        DailyForecast day;
        day.date = *start;
        // week[j % 7] is the row that step used for these steps, since their day index rounds to
        // j.
        day.condition = week[static_cast<std::size_t>(j % 7)].condition;
        // minmax by temperature yields the coolest and the warmest step; among ties it keeps the
        // first minimum and the last maximum.
        const auto [low, high] =
            std::ranges::minmax(own, {}, [](const ForecastStep& s) { return *s.temperature; });
        day.high = *high.temperature;
        day.low = *low.temperature;
        double chance = 0, amount = 0, wind = 0, gust = 0, uv = 0;
        for (const ForecastStep& s : own) {
            chance = std::max(chance, *s.precipitationProbability);
            amount += *s.precipitationAmount;
            wind = std::max(wind, *s.windSpeed);
            gust = std::max(gust, *s.windGust);
            uv = std::max(uv, *s.uvIndex);
        }
        day.precipitationProbability = chance;
        day.precipitationAmount = amount;
        day.windSpeedMax = wind;
        day.windGustMax = gust;
        day.uvIndexMax = uv;
        // The step 12 hours after the day's start has direction 272° on every day, since direction
        // depends on the hour alone.
        day.windDirection = own[12].windDirection;
        const std::optional<Date> next = starts[static_cast<std::size_t>(j) + 1];
        std::vector<ForecastStep> sameDay;
        // The summary sees only report.steps inside [start, next start), so today's summary starts
        // at the current hour. Without a next start it falls back to the calendar's same-day test.
        for (const ForecastStep& s : report.steps)
            if (s.start >= *start && (next ? s.start < *next : days.isSameDay(s.start, *start)))
                sameDay.push_back(s);
        day.summary = DailySummary::phrase(day, sameDay, days, previousHigh);
        day.summaryIsGenerated = true;
        // Each day's summary gets the preceding day's high; the first day gets none.
        previousHigh = day.high;
        report.daily.push_back(std::move(day));
    }

    const ForecastStep& first = report.steps.front();
    CurrentConditions& current = report.current;
    current.time = now;
    current.condition = first.condition;
    current.isDaylight = isDaytimeHour(days.hour(now));
    current.temperature = *first.temperature;
    // The felt temperature and the dew point are fixed offsets of 0.7 and 7.5 below the first
    // step's temperature; only the felt one is flagged as computed.
    current.apparentTemperature = *first.temperature - 0.7;
    current.apparentTemperatureIsComputed = true;
    current.dewPoint = *first.temperature - 7.5;
    current.humidity = first.humidity;
    current.windSpeed = first.windSpeed;
    current.windGust = first.windGust;
    current.windDirection = first.windDirection;
    current.uvIndex = first.uvIndex;
    current.cloudCover = first.cloudCover;
    return report;
}

std::shared_ptr<WeatherStore> store(Date now) { return WeatherStore::fixed(report(now), settings()); }

}  // namespace varnel::WeatherMeasurementSample
