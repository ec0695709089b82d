/*
 * Builds fixed sample weather for previews: two places in the Madrid zone, settings listing both
 * with Madrid selected, and a report for either place computed from `now`. The report's 72 hourly
 * steps follow sine curves of the local hour, starting at the current local hour. The hourly
 * forecasts copy the first WeatherReport::hourCount steps. The seven days come from a hand-written
 * week whose summaries are generated in the current weather language. Current conditions are
 * constants, except that only Barcelona has a visibility.
 */
#include "UI/Weather/WeatherPreviewData.h"

#include <unicode/timezone.h>

#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>
#include "Foundation/DayCalendar.h"
#include "Foundation/LocaleSource.h"
#include "Foundation/SystemTimeZones.h"
#include "Weather/Places/CityMatch.h"
#include "Weather/Texts/DaySentence.h"
#include "Weather/Texts/WeatherLanguage.h"

namespace varnel::WeatherPreviewData {

namespace {

using namespace std::chrono_literals;
using Part = DailySummary::Part;
using Level = DailySummary::WindLevel;

// One step per hour, so three days. The hourly loop reads steps[i] for i below
// WeatherReport::hourCount, which must not exceed this count.
constexpr int stepCount = 72;

// The country name in the current locale, used in the places' detail lines.
std::string regionName() { return CityMatch::countryName("ES", LocaleSource::current().name()); }

// The id string must parse, since UUID::fromString's result is dereferenced without a check.
WeatherLocation samplePlace(const char* id, const char* name, const std::string& detail, double latitude,
                            double longitude, double altitude) {
    return WeatherLocation(*UUID::fromString(id), name, detail, std::nullopt, latitude, longitude, altitude,
                           "Europe/Madrid", WeatherLocation::Origin::city);
}

/// The start of the local hour that contains `now` in `zone`: `now` less its minutes and seconds
/// past the hour at the zone's offset then.
Date startOfHour(Date now, const icu::TimeZone& zone) {
    // With an offset of +2 h, a local time of 14:37 floors to 14:00, and subtracting the offset
    // gives 12:00 UTC. If the offset lookup fails, `now` is returned unrounded.
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(now.time_since_epoch());
    int32_t raw = 0, daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(static_cast<UDate>(milliseconds.count()), false, raw, daylight, status);
    if (U_FAILURE(status)) return now;
    const std::chrono::milliseconds offset(static_cast<std::int64_t>(raw) + daylight);
    const auto local = milliseconds + offset;
    return Date(
        std::chrono::duration_cast<Date::duration>(std::chrono::floor<std::chrono::hours>(local) - offset));
}

// One hand-written day: its condition, high and low in °C, optional precipitation chance, and the
// sentences its summary is generated from.
struct DayRow {
    WeatherCondition condition;
    double high;
    double low;
    std::optional<double> precipitationProbability;
    std::vector<DaySentence> sentences;
};

DayWind wind(Level level, CompassPoint direction, DayWind::Change change) {
    return DayWind{level, direction, std::move(change)};
}

// Seven rows, today first; each row's sentences give its sky level and, on some days,
// precipitation and wind.
std::vector<DayRow> week() {
    const auto sky = [](int level, std::optional<DayPrecipitation> precipitation = std::nullopt) {
        return DaySentence::sky(DaySky::level(level), std::move(precipitation));
    };
    const auto steady = DayWind::Change::steady(false);
    return {
        {WeatherCondition::partlyCloudy,
         19,
         9,
         0.1,
         {sky(2),
          DaySentence::wind(wind(Level::light, CompassPoint::southWest, DayWind::Change::steady(true)))}},
        {WeatherCondition::showers,
         16,
         10,
         0.6,
         {sky(3, DayPrecipitation{PrecipitationKind::showers, true, DayTiming::parts({Part::afternoon})}),
          DaySentence::wind(wind(Level::moderate, CompassPoint::west, steady))}},
        {WeatherCondition::mostlyCloudy,
         15,
         8,
         0.2,
         {sky(3),
          DaySentence::wind(wind(Level::light, CompassPoint::west, DayWind::Change::easing(Part::evening)))}},
        {WeatherCondition::clear, 17, 6, std::nullopt, {sky(0)}},
        {WeatherCondition::mostlyClear,
         18,
         7,
         std::nullopt,
         {sky(1), DaySentence::wind(wind(Level::light, CompassPoint::north, steady))}},
        {WeatherCondition::rain,
         14,
         9,
         0.8,
         {sky(4, DayPrecipitation{PrecipitationKind::rain, true, DayTiming::allDay()}),
          DaySentence::wind(wind(Level::moderate, CompassPoint::southWest, steady))}},
        {WeatherCondition::partlyCloudy,
         15,
         8,
         0.3,
         {sky(2, DayPrecipitation{PrecipitationKind::showers, false, DayTiming::parts({Part::morning})})}},
    };
}

// The four steps 15–18 after the start are showers, counted from the start rather than from the
// clock hour.
bool isShowerStep(int k) { return k >= 15 && k <= 18; }

// h is the local hour. s = sin(2π(h − 9)/24) is 1 at h = 15 and −1 at h = 3, so the temperature
// runs from 7 to 19 and the humidity from 0.85 down to 0.55. Wind speed stays between 1.5 and 6.5,
// and direction runs from 200 to 292 over the day.
ForecastStep step(Date start, int k, int startHour) {
    const int h = (startHour + k) % 24;
    const double s = std::sin(2 * std::numbers::pi * (h - 9) / 24.0);
    ForecastStep result;
    result.start = start + std::chrono::hours(k);
    result.hours = 1;
    result.temperature = 6 * s + 13;
    result.condition = isShowerStep(k)     ? WeatherCondition::showers
                       : h >= 7 && h <= 18 ? WeatherCondition::partlyCloudy
                                           : WeatherCondition::mostlyClear;
    result.precipitationProbability = isShowerStep(k) ? 0.45 : 0.05;
    result.windSpeed = (std::sin(h / 4.0) + 1) * 2.5 + 1.5;
    result.windDirection = 4.0 * h + 200;
    result.cloudCover = 0.5;
    result.humidity = 0.85 - 0.15 * (s + 1);
    return result;
}

}  // namespace

// Built once on the first call, so its detail keeps the country name in the locale current at that
// moment.
const WeatherLocation& madrid() {
    static const WeatherLocation place = samplePlace("6E1C5B2A-0000-4000-8000-000000000001", "Madrid",
                                                     "Madrid, " + regionName(), 40.42, -3.7, 670);
    return place;
}

const WeatherLocation& barcelona() {
    static const WeatherLocation place = samplePlace("6E1C5B2A-0000-4000-8000-000000000002", "Barcelona",
                                                     "Catalonia, " + regionName(), 41.39, 2.16, 10);
    return place;
}

WeatherSettings settings() {
    // Lists both sample places and selects Madrid by its id.
    return WeatherSettings(true, WeatherProviderID::metNorway, {madrid(), barcelona()}, madrid().id, 60,
                           WeatherUnits::metric(), WeatherBarFormat::iconAndTemperature);
}

// The report is stamped 720 s before `now`, so it counts as usable and stays below hourAge, so no
// forecast-hour note shows.
WeatherReport report(const WeatherLocation& location, Date now) {
    const std::shared_ptr<const icu::TimeZone> zone = location.timeZone();
    DayCalendar calendar(*zone);
    const Date start = startOfHour(now, *zone);
    const int startHour = calendar.hour(start);

    WeatherReport report;
    report.locationID = location.id;
    report.provider = WeatherProviderID::metNorway;
    report.fetchedAt = now - 720s;
    report.validUntil = now + 1080s;

    report.steps.reserve(stepCount);
    for (int k = 0; k < stepCount; ++k)
        report.steps.push_back(step(start, k, startHour));

    // isDaylight uses the same 7–18 local-hour window as the steps' conditions. The value_or
    // default is not reached, since every step sets a temperature.
    for (std::size_t i = 0; i < WeatherReport::hourCount; ++i) {
        const ForecastStep& s = report.steps[i];
        const int hour = calendar.hour(s.start);
        HourlyForecast forecast;
        forecast.time = s.start;
        forecast.condition = s.condition;
        forecast.isDaylight = hour >= 7 && hour <= 18;
        forecast.temperature = s.temperature.value_or(15);
        forecast.precipitationProbability = s.precipitationProbability;
        forecast.windSpeed = s.windSpeed;
        forecast.windDirection = s.windDirection;
        forecast.cloudCover = s.cloudCover;
        report.hourly.push_back(forecast);
    }

    const std::string language = WeatherLanguage::code();
    const Date today = calendar.startOfDay(now);
    const std::vector<DayRow> rows = week();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DayRow& row = rows[i];
        DailyForecast day;
        // Day i starts i calendar days after today's start. If the calendar cannot give it, the
        // fallback adds i × 24 hours.
        day.date = calendar.startOfDay(today, static_cast<int>(i)).value_or(today + std::chrono::days(i));
        day.condition = row.condition;
        day.high = row.high;
        day.low = row.low;
        day.precipitationProbability = row.precipitationProbability;
        day.windSpeedMax = 5;
        day.windDirection = 225;
        day.uvIndexMax = 3;
        // Generated from the row's sentences in the current weather language, so the summary
        // changes with the language.
        day.summary = DaySentence::text(row.sentences, language);
        day.summaryIsGenerated = true;
        report.daily.push_back(std::move(day));
    }

    CurrentConditions& current = report.current;
    current.time = start;
    current.condition = WeatherCondition::partlyCloudy;
    current.isDaylight = true;
    current.temperature = 18.4;
    current.apparentTemperature = 17.6;
    current.apparentTemperatureIsComputed = false;
    current.dewPoint = 8.8;
    current.humidity = 0.52;
    current.pressure = 1022.7;
    current.windSpeed = 3.4;
    current.windGust = 7.1;
    current.windDirection = 225;
    current.uvIndex = 3.5;
    // Only Barcelona gets a visibility, so Madrid's preview has no Visibility line in
    // secondColumnLines.
    if (location.id == barcelona().id) current.visibility = 24000;
    current.cloudCover = 0.48;
    return report;
}

}  // namespace varnel::WeatherPreviewData
