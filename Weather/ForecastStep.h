#pragma once

#include <nlohmann/json_fwd.hpp>

#include <concepts>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include "Foundation/Clock.h"
#include "Foundation/DecodingError.h"
#include "Weather/HourlyForecast.h"
#include "Weather/WeatherCondition.h"

namespace varnel {

/// The provider-neutral unit of a forecast: a stretch of one or more whole hours with its condition
/// and whatever values the service gave for it, in the model's fixed units. The eleven optional
/// numbers are absent unless given. Two steps are equal when all fourteen fields are.
struct ForecastStep {
    /// First instant of the step.
    Date start{};
    /// Length of the step in hours (validation accepts 1 to 24).
    int hours = 1;
    WeatherCondition condition = WeatherCondition::unknown;
    /// °C.
    std::optional<double> temperature{};
    /// Highest temperature within the step, °C.
    std::optional<double> temperatureMax{};
    /// Lowest temperature within the step, °C.
    std::optional<double> temperatureMin{};
    /// Fraction 0 to 1.
    std::optional<double> precipitationProbability{};
    /// Millimetres over the whole step.
    std::optional<double> precipitationAmount{};
    /// m/s.
    std::optional<double> windSpeed{};
    /// m/s.
    std::optional<double> windGust{};
    /// Degrees, the direction the wind comes from.
    std::optional<double> windDirection{};
    /// Fraction 0 to 1.
    std::optional<double> cloudCover{};
    std::optional<double> uvIndex{};
    /// Relative humidity, fraction 0 to 1.
    std::optional<double> humidity{};

    /// The hour that starts at `start`, with this step's condition and values, at `temperature`
    /// (which the provider chose) and in daylight or not as the provider judged.
    HourlyForecast hour(double hourTemperature, bool isDaylight) const;

    friend bool operator==(const ForecastStep&, const ForecastStep&) = default;
};

/// Hands the stored fields of `step` in order to `out`: a writer of Foundation/JSONFieldWriters.h
/// (with a const record) or a StrictJSONReader (with one to fill).
template <class Self, class Visitor>
requires std::same_as<std::remove_const_t<Self>, ForecastStep>
void describe(Self& step, Visitor& out) {
    out.date("start", step.start);
    out.integer("hours", step.hours);
    out.enumeration("condition", step.condition, allWeatherConditions);
    out.number("temperature", step.temperature);
    out.number("temperatureMax", step.temperatureMax);
    out.number("temperatureMin", step.temperatureMin);
    out.number("precipitationProbability", step.precipitationProbability);
    out.number("precipitationAmount", step.precipitationAmount);
    out.number("windSpeed", step.windSpeed);
    out.number("windGust", step.windGust);
    out.number("windDirection", step.windDirection);
    out.number("cloudCover", step.cloudCover);
    out.number("uvIndex", step.uvIndex);
    out.number("humidity", step.humidity);
}

/// The stored form: "start", "hours" and "condition", then each optional number present, in field
/// order.
nlohmann::ordered_json toJSON(const ForecastStep& step);

/// Reads the stored form strictly: "start", "hours" (an integer: a fractional part fails) and
/// "condition" must be present; unknown keys are ignored. `path` prefixes a failure's key.
std::expected<ForecastStep, DecodingError> forecastStepFromJSON(const nlohmann::ordered_json& value,
                                                                const std::string& path = {});

}  // namespace varnel
