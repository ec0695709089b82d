/*
 * Assembles the day panel. make resolves the locale and a known zone name and builds one
 * DayCalendar for the place. It uses Astronomy to compute the sun for the day and the day before,
 * and the moon. It filters the report's steps to the day, turns them into hour columns, and then
 * formats every card's text. The helpers are static and take only what they need; the calendar
 * built in make is the one shared by daySteps and the astronomy calls. The chart card receives the
 * same steps and day interval as the hour columns.
 */
#include "UI/Weather/WeatherDayPanelModel.h"

#include <cmath>
#include "Foundation/LocaleSource.h"
#include "Foundation/SystemTimeZones.h"
#include "Foundation/WeatherTexts.h"
#include "UI/Values/VNFormat.h"
#include "UI/Weather/VNWeather.h"
#include "UI/Weather/WeatherFormat.h"
#include "Weather/Astronomy/Astronomy.h"
#include "Weather/Astronomy/MoonPhase.h"
#include "Weather/Astronomy/SolarPosition.h"
#include "Weather/WeatherNumber.h"

namespace varnel {

namespace {

constexpr std::string_view missing = "—";

// A missing time shows the em dash instead of a formatted time; rangeText does the same for a
// missing interval.
std::string timeText(const std::optional<Date>& time, const std::string& zone, const std::string& locale) {
    return time ? WeatherFormat::time(*time, zone, locale) : std::string(missing);
}

std::string rangeText(const std::optional<DateInterval>& range, const std::string& zone,
                      const std::string& locale) {
    return range ? WeatherFormat::timeRange(range->start, range->end, zone, locale) : std::string(missing);
}

// An hourly forecast becomes a one-hour step with no maximum or minimum.
ForecastStep hourStep(const HourlyForecast& hour) {
    return ForecastStep{.start = hour.time,
                        .hours = 1,
                        .condition = hour.condition,
                        .temperature = hour.temperature,
                        .temperatureMax = std::nullopt,
                        .temperatureMin = std::nullopt,
                        .precipitationProbability = hour.precipitationProbability,
                        .precipitationAmount = hour.precipitationAmount,
                        .windSpeed = hour.windSpeed,
                        .windGust = hour.windGust,
                        .windDirection = hour.windDirection,
                        .cloudCover = hour.cloudCover,
                        .uvIndex = hour.uvIndex,
                        .humidity = hour.humidity};
}

}  // namespace

std::vector<ForecastStep> WeatherDayPanelModel::daySteps(const WeatherReport& report, Date day,
                                                         DayCalendar& calendar) {
    std::vector<ForecastStep> result;
    // Keeps a step only when its start falls on the calendar day of day. A step that begins the
    // evening before and runs past midnight is left out.
    const auto keep = [&](const ForecastStep& step) {
        if (calendar.isSameDay(step.start, day)) result.push_back(step);
    };
    // Steps take precedence over hours: when the report has any step, its hourly entries are never
    // read, even if no step falls on this day.
    if (!report.steps.empty()) {
        for (const ForecastStep& step : report.steps)
            keep(step);
    } else {
        for (const HourlyForecast& hour : report.hourly)
            keep(hourStep(hour));
    }
    return result;
}

Date WeatherDayPanelModel::currentHourStart(Date now) { return std::chrono::floor<std::chrono::hours>(now); }

std::vector<HourColumn> WeatherDayPanelModel::hourColumns(const std::vector<ForecastStep>& steps,
                                                          const WeatherLocation& location,
                                                          const std::string& timeZoneID,
                                                          const std::string& locale, Date now) {
    const Date currentHour = currentHourStart(now);
    std::vector<HourColumn> columns;
    columns.reserve(steps.size());
    for (const ForecastStep& step : steps) {
        // The middle is start plus half the step's length. A 3-hour step from 06:00 is judged at
        // 07:30, since 3 × 1800 s = 5400 s. The hour count is widened to 64 bits before the
        // multiplication.
        const Date middle = step.start + std::chrono::seconds(std::int64_t{step.hours} * 1800);
        // isCurrent needs an exact match with the UTC hour that holds now. So a 3-hour step that
        // began two hours ago is not marked current.
        columns.push_back({.time = step.start,
                           .label = WeatherFormat::stripTime(step.start, timeZoneID, locale),
                           .condition = step.condition,
                           .isDaylight = isDaylight(
                               SolarPosition::elevation(location.latitude(), location.longitude(), middle)),
                           .temperature = step.temperature,
                           .precipitationProbability = step.precipitationProbability,
                           .isCurrent = step.start == currentHour});
    }
    return columns;
}

std::array<WeatherDayPanelModel::TwilightRow, 3> WeatherDayPanelModel::twilightRows(
    const SunDay& sun, const std::string& timeZoneID, const std::string& locale) {
    const auto row = [&](std::string_view name, const Twilight& pair) {
        return TwilightRow{weatherText(name), timeText(pair.dawn, timeZoneID, locale),
                           timeText(pair.dusk, timeZoneID, locale)};
    };
    return {row("Civil (−6°)", sun.civil), row("Nautical (−12°)", sun.nautical),
            row("Astronomical (−18°)", sun.astronomical)};
}

std::string WeatherDayPanelModel::noHoursText(const WeatherReport& report, const std::string& providerName) {
    // A report with steps means the provider works in steps and has none for this day. Without
    // steps, the day's hours are missing until the next request.
    if (!report.steps.empty())
        return weatherFormat("%@ doesn’t give an hourly forecast for this day.", {providerName});
    return weatherText(
        "This day’s hours will come with the next request. When the app starts, only the next 24 hours are "
        "kept.");
}

std::string WeatherDayPanelModel::daylightText(const SunDay& today, const SunDay& yesterday) {
    // A set polarDay means there is no sunrise or sunset: true for a sun that stays up, false for
    // one that stays down. The day length is not shown in that case.
    if (today.polarDay) {
        return *today.polarDay ? weatherText("The sun doesn’t set all day")
                               : weatherText("The sun doesn’t rise all day");
    }
    const std::string length = VNFormat::duration(today.dayLength, false, false);
    // The change is the day-length difference in minutes, as a whole number; if that conversion
    // yields nothing, it counts as 0. Example: 36120 s today and 36000 s yesterday give 2, so the
    // line adds 2 minutes more than yesterday.
    const std::int64_t minutes =
        WeatherNumber::integer((today.dayLength - yesterday.dayLength) / 60).value_or(0);
    if (minutes == 0) return weatherFormat("%@ of daylight", {length});
    // The change is shown as a positive duration; its sign only chooses between "more" and "less".
    const std::string change = VNFormat::duration(static_cast<double>(std::abs(minutes)) * 60, false, true);
    if (minutes > 0) return weatherFormat("%@ of daylight · %@ more than yesterday", {length, change});
    return weatherFormat("%@ of daylight · %@ less than yesterday", {length, change});
}

bool WeatherDayPanelModel::goldenRowFitsOneLine(double icon, double title, double when, double range,
                                                double offered) {
    constexpr double spacing = 6;
    constexpr double leastSpacer = 4;
    // Five pieces leave four 6-point gaps, plus the 4-point least spacer. Example: with icon 14,
    // title 80, when 90 and range 100, the row needs 312 points.
    return icon + title + when + range + leastSpacer + 4 * spacing <= offered;
}

WeatherDayPanelModel WeatherDayPanelModel::make(const Inputs& inputs) {
    WeatherDayPanelModel model;
    const WeatherLocation& place = inputs.location;
    // An explicit locale wins; otherwise the current locale's name is used for every date and time
    // formatted here.
    const std::string locale = inputs.locale.value_or(LocaleSource::current().name());
    // Texts are formatted in a zone the system knows, falling back to UTC. The calendar below,
    // however, is built from the place's own zone object.
    model.timeZoneID = SystemTimeZones::shared().knows(place.timeZoneID) ? place.timeZoneID : "UTC";
    DayCalendar calendar(*place.timeZone());
    const double latitude = place.latitude();
    const double longitude = place.longitude();

    model.sun = Astronomy::sun(inputs.day, latitude, longitude, calendar);
    // If the day before has no start of day, the day itself is used instead. That makes yesterday
    // equal to today and the daylight change zero.
    const Date yesterday = calendar.startOfDay(inputs.day, -1).value_or(inputs.day);
    model.yesterday = Astronomy::sun(yesterday, latitude, longitude, calendar);
    model.moon = Astronomy::moon(inputs.day, latitude, longitude, calendar);
    model.steps = daySteps(inputs.report, inputs.day, calendar);
    const Astronomy::DayWindow window = Astronomy::dayWindow(inputs.day, calendar);
    model.dayInterval = DateInterval{window.start, window.end};

    const std::string& zone = model.timeZoneID;
    model.title = WeatherFormat::dayName(inputs.day, inputs.now, zone, locale);
    model.subtitle = place.name + " · " + WeatherFormat::longDate(inputs.day, zone, locale);
    model.provider = info(inputs.report.provider);

    model.columns = hourColumns(model.steps, place, zone, locale, inputs.now);
    // The note is set only when the day has no steps, and it names the provider from its info.
    if (model.steps.empty()) model.noHoursNote = noHoursText(inputs.report, model.provider.name);

    model.sunEvents = {
        {{weatherText("Rise"), "sunrise.fill", timeText(model.sun.sunrise, zone, locale)},
         {weatherText("Solar noon"), "sun.max.fill", timeText(model.sun.solarNoon, zone, locale)},
         {weatherText("Set"), "sunset.fill", timeText(model.sun.sunset, zone, locale)}}};
    model.moonEvents = {
        {{weatherText("Moonrise"), "moonrise.fill", timeText(model.moon.moonrise, zone, locale)},
         {weatherText("Moonset"), "moonset.fill", timeText(model.moon.moonset, zone, locale)}}};
    model.moonSymbol = std::string(symbolName(model.moon.phase));
    model.moonIllumination = VNFormat::text(VNFormat::figurePercent(model.moon.illumination));
    model.moonPhase = varnel::title(model.moon.phase);
    model.daylightLine = daylightText(model.sun, model.yesterday);

    model.twilight = twilightRows(model.sun, zone, locale);

    const std::string morning = weatherKeyedText("hours.morning", "in the morning");
    const std::string evening = weatherKeyedText("hours.evening", "in the evening");
    const std::string blue = weatherText("Blue hour");
    const std::string golden = weatherText("Golden hour");
    // The rows run blue then golden in the morning, then golden then blue in the evening, and each
    // row's tint matches its hour.
    model.goldenHours = {
        {{blue, morning, rangeText(model.sun.morningBlueHour, zone, locale), VNWeather::skyText},
         {golden, morning, rangeText(model.sun.morningGoldenHour, zone, locale), VNWeather::goldText},
         {golden, evening, rangeText(model.sun.eveningGoldenHour, zone, locale), VNWeather::goldText},
         {blue, evening, rangeText(model.sun.eveningBlueHour, zone, locale), VNWeather::skyText}}};

    model.goldenNote = weatherText("Blue: sun between −6° and −4°. Golden: between −4° and 6°.");

    // The chart gets the optional locale as it was passed, not the one resolved above, along with
    // the same steps, zone and day interval.
    model.chartInputs = DayChartCard::Inputs{.steps = model.steps,
                                             .units = inputs.units,
                                             .timeZoneID = zone,
                                             .uvIsClearSky = model.provider.uvIsClearSky,
                                             .staticRendering = inputs.staticRendering,
                                             .day = model.dayInterval,
                                             .serviceName = model.provider.name,
                                             .locale = inputs.locale};
    return model;
}

}  // namespace varnel
