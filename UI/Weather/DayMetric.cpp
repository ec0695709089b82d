/*
 * Gives, for each `DayMetric`, its title, the value a forecast step gives, the graph's value
 * range, the text of one value and the chart colour. Each function is a switch over the enum with
 * a fallback after it for values outside the listed cases. `scale` works in base units but rounds
 * in the display unit, converting there and back, so gridlines land on round display values.
 */
#include "UI/Weather/DayMetric.h"

#include <algorithm>
#include <cmath>
#include "Foundation/WeatherTexts.h"
#include "UI/Values/VNFormat.h"
#include "Weather/WeatherNumber.h"

namespace varnel::DayMetrics {

namespace {

// Written for any value that is absent, not finite or cannot be formatted.
constexpr std::string_view missingMetric = "—";

// The factor from m/s to the speed unit and the least top of a wind graph in that unit.
struct SpeedScale {
    double factor;
    double minimumTop;
};

// Factors convert from m/s; unlisted units fall back to the m/s scale.
constexpr SpeedScale speedScale(WeatherUnits::Speed unit) noexcept {
    switch (unit) {
        case WeatherUnits::Speed::kilometresPerHour:
            return {3.6, 20};
        case WeatherUnits::Speed::metresPerSecond:
            return {1, 6};
        case WeatherUnits::Speed::milesPerHour:
            return {2.236936, 10};
        case WeatherUnits::Speed::knots:
            return {1.943844, 10};
    }
    return {1, 6};
}

// A temperature range in display degrees: steps of 5, a span of at least 10 and a multiple of 10.
ChartScale::Fixed temperatureRange(double lowest, double highest) {
    // Inputs are capped at 200, and anything at or below -200 becomes -200, so both ends are
    // multiples of 5: lowest 3.2 and highest 17.8 give 0…20.
    const double lower = lowest <= -200 ? -200 : std::floor(std::min(lowest, 200.0) / 5) * 5;
    double upper = highest <= -200 ? -200 : std::ceil(std::min(highest, 200.0) / 5) * 5;
    // Enforces the least span of 10: 3 and 9 give 0 and 10, where upper is not above 10, so it
    // stays 10.
    if (!(upper > lower + 10)) upper = lower + 10;
    // Both ends are multiples of 5, so one added 5 makes the span a multiple of 10: 2 and 14 give
    // 0…15, widened to 0…20.
    if (std::fmod(upper - lower, 10) != 0) upper += 5;
    return {lower, upper};
}

double fahrenheit(double celsius) { return celsius * 9 / 5 + 32; }
double celsius(double fahrenheit) { return (fahrenheit - 32) * 5 / 9; }

}  // namespace

std::string title(DayMetric metric) {
    switch (metric) {
        case DayMetric::temperature:
            return weatherText("Temperature");
        case DayMetric::precipitationProbability:
            return weatherText("Chance of precipitation");
        case DayMetric::precipitationAmount:
            return weatherText("Precipitation");
        case DayMetric::windSpeed:
            return weatherText("Wind speed");
        case DayMetric::windGust:
            return weatherText("Gusts");
        case DayMetric::humidity:
            return weatherText("Humidity");
        case DayMetric::cloudCover:
            return weatherText("Cloud cover");
        case DayMetric::uvIndex:
            return weatherText("UV index");
    }
    return {};
}

std::optional<double> value(DayMetric metric, const ForecastStep& step) noexcept {
    switch (metric) {
        case DayMetric::temperature:
            // Falls back to the step's highest when it has no plain temperature.
            return step.temperature ? step.temperature : step.temperatureMax;
        case DayMetric::precipitationProbability:
            return step.precipitationProbability;
        case DayMetric::precipitationAmount:
            if (!step.precipitationAmount) return std::nullopt;
            // A rate per hour: 6 mm over a 3-hour step gives 2 mm/h.
            return *step.precipitationAmount / static_cast<double>(step.hours);
        case DayMetric::windSpeed:
            return step.windSpeed;
        case DayMetric::windGust:
            return step.windGust;
        case DayMetric::humidity:
            return step.humidity;
        case DayMetric::cloudCover:
            return step.cloudCover;
        case DayMetric::uvIndex:
            return step.uvIndex;
    }
    return std::nullopt;
}

ChartScale::Fixed scale(DayMetric metric, std::span<const double> values, const WeatherUnits& units) {
    // Only finite values count; with none, both ends are taken as 0.
    std::optional<double> lowestSeen;
    std::optional<double> highestSeen;
    for (const double v : values) {
        if (!std::isfinite(v)) continue;
        lowestSeen = lowestSeen ? std::min(*lowestSeen, v) : v;
        highestSeen = highestSeen ? std::max(*highestSeen, v) : v;
    }
    const double lowest = lowestSeen.value_or(0);
    const double highest = highestSeen.value_or(0);
    switch (metric) {
        case DayMetric::temperature: {
            if (units.temperature != WeatherUnits::Temperature::fahrenheit)
                return temperatureRange(lowest, highest);
            // The range is rounded in °F, then turned back into °C: 0…20 °C becomes 32…68 °F, then
            // 30…70 °F, about -1.1…21.1 °C.
            const ChartScale::Fixed range = temperatureRange(fahrenheit(lowest), fahrenheit(highest));
            return {celsius(range.bottom), celsius(range.top)};
        }
        case DayMetric::precipitationProbability:
        case DayMetric::humidity:
        case DayMetric::cloudCover:
            return {0, 1};
        case DayMetric::precipitationAmount:
            return {0, ChartScale::niceTop(std::max(highest, 1.0))};
        case DayMetric::windSpeed:
        case DayMetric::windGust: {
            const SpeedScale speed = speedScale(units.speed);
            // 15 % headroom over the highest: 10 m/s shown in km/h gives 10 × 3.6 × 1.15 = 41.4,
            // above the least top of 20. The nice top is divided back into m/s.
            const double top = ChartScale::niceTop(std::max(speed.minimumTop, highest * speed.factor * 1.15));
            return {0, top / speed.factor};
        }
        case DayMetric::uvIndex:
            // The top is at least 6 even on days with lower UV.
            return {0, ChartScale::niceTop(std::max(highest, 6.0))};
    }
    return {0, 1};
}

std::string text(DayMetric metric, std::optional<double> value, const WeatherUnits& units) {
    if (!value || !std::isfinite(*value)) return std::string(missingMetric);
    const double v = *value;
    switch (metric) {
        case DayMetric::temperature: {
            const double shown =
                units.temperature == WeatherUnits::Temperature::fahrenheit ? fahrenheit(v) : v;
            // The temperature is converted to the display unit before it is made whole; no number
            // from `integer` gives "—".
            const std::optional<std::int64_t> whole = WeatherNumber::integer(shown);
            return whole ? std::to_string(*whole) + "°" : std::string(missingMetric);
        }
        case DayMetric::precipitationAmount: {
            // One decimal unless the value rounded to tenths is whole: 0.94 gives round(9.4) = 9,
            // so one digit; 0.96 gives 10, so none.
            const int digits = std::fmod(std::round(v * 10), 10) == 0 ? 0 : 1;
            const std::optional<std::string> number = VNFormat::numberStyle(digits, true).format(v);
            return number ? VNFormat::measure(*number, "mm/h") : std::string(missingMetric);
        }
        case DayMetric::windSpeed:
        case DayMetric::windGust:
            return VNFormat::speed(v, units.speed);
        case DayMetric::uvIndex: {
            const std::optional<std::int64_t> whole = WeatherNumber::integer(v);
            return whole ? std::to_string(*whole) : std::string(missingMetric);
        }
        case DayMetric::precipitationProbability:
        case DayMetric::humidity:
        case DayMetric::cloudCover:
            // These three measures are fractions, written as percentages.
            return VNFormat::text(VNFormat::figurePercent(v));
    }
    return std::string(missingMetric);
}

PaletteColor tint(DayMetric metric) noexcept {
    switch (metric) {
        case DayMetric::temperature:
            return PaletteColor::coral;
        case DayMetric::precipitationProbability:
        case DayMetric::precipitationAmount:
        case DayMetric::humidity:
            return PaletteColor::cobalt;
        case DayMetric::windSpeed:
        case DayMetric::windGust:
            return PaletteColor::lagoon;
        case DayMetric::cloudCover:
            return PaletteColor::slate;
        case DayMetric::uvIndex:
            return PaletteColor::amber;
    }
    return PaletteColor::slate;
}

std::string cardTitle(DayMetric metric, bool uvIsClearSky) {
    // The clear-sky title applies only to the UV measure; every other measure keeps its plain
    // title.
    if (metric == DayMetric::uvIndex && uvIsClearSky) return weatherText("UV (clear sky)");
    return title(metric);
}

}  // namespace varnel::DayMetrics
