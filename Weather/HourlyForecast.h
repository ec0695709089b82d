#pragma once

#include <nlohmann/json_fwd.hpp>

#include <concepts>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include "Foundation/Clock.h"
#include "Foundation/DecodingError.h"
#include "Weather/WeatherCondition.h"

namespace varnel {

/// The forecast for one hour, the half-open interval from `time` to `time` + 3600 s, in the model's
/// fixed units. A plain value; equality compares every field.
struct HourlyForecast {
    /// Start of the hour.
    Date time{};
    WeatherCondition condition = WeatherCondition::unknown;
    /// Whether the hour lies in daylight.
    bool isDaylight = false;
    /// °C.
    double temperature = 0;
    /// Fraction 0 to 1.
    std::optional<double> precipitationProbability{};
    /// Precipitation in the hour, mm.
    std::optional<double> precipitationAmount{};
    /// m/s.
    std::optional<double> windSpeed{};
    /// m/s.
    std::optional<double> windGust{};
    /// Degrees, the direction the wind blows from.
    std::optional<double> windDirection{};
    /// Fraction 0 to 1.
    std::optional<double> cloudCover{};
    std::optional<double> uvIndex{};
    /// Relative humidity, fraction 0 to 1.
    std::optional<double> humidity{};

    friend bool operator==(const HourlyForecast&, const HourlyForecast&) = default;
};

/// Hands the stored fields of `hour` in order to `out`: a writer of Foundation/JSONFieldWriters.h
/// (with a const record) or a StrictJSONReader (with one to fill).
template <class Self, class Visitor>
requires std::same_as<std::remove_const_t<Self>, HourlyForecast>
void describe(Self& hour, Visitor& out) {
    out.date("time", hour.time);
    out.enumeration("condition", hour.condition, allWeatherConditions);
    out.boolean("isDaylight", hour.isDaylight);
    out.number("temperature", hour.temperature);
    out.number("precipitationProbability", hour.precipitationProbability);
    out.number("precipitationAmount", hour.precipitationAmount);
    out.number("windSpeed", hour.windSpeed);
    out.number("windGust", hour.windGust);
    out.number("windDirection", hour.windDirection);
    out.number("cloudCover", hour.cloudCover);
    out.number("uvIndex", hour.uvIndex);
    out.number("humidity", hour.humidity);
}

/// The stored form: keys in field order, optional numbers only when present.
nlohmann::ordered_json toJSON(const HourlyForecast& hour);

/// Reads the stored form strictly: "time", "condition", "isDaylight" and "temperature" must be
/// present. `path` prefixes a failure's key.
std::expected<HourlyForecast, DecodingError> hourlyForecastFromJSON(const nlohmann::ordered_json& value,
                                                                    const std::string& path = {});

}  // namespace varnel
