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

/// The weather at one moment, in the model's fixed units. A plain value; equality compares every
/// field (numbers by value, an absent value equal only to an absent one).
struct CurrentConditions {
    /// The moment the values describe.
    Date time{};
    WeatherCondition condition = WeatherCondition::unknown;
    /// Whether `time` lies in daylight.
    bool isDaylight = false;
    /// Air temperature, °C.
    double temperature = 0;
    /// Felt temperature, °C.
    std::optional<double> apparentTemperature{};
    /// Whether the felt temperature was computed here from temperature, wind and humidity because
    /// the service gave none.
    bool apparentTemperatureIsComputed = false;
    /// Dew point, °C.
    std::optional<double> dewPoint{};
    /// Relative humidity, fraction 0 to 1.
    std::optional<double> humidity{};
    /// Air pressure at sea level, hPa.
    std::optional<double> pressure{};
    /// Mean wind speed, m/s.
    std::optional<double> windSpeed{};
    /// Gust speed, m/s.
    std::optional<double> windGust{};
    /// The direction the wind blows from, degrees clockwise from north.
    std::optional<double> windDirection{};
    /// UV index (some services give the clear-sky value).
    std::optional<double> uvIndex{};
    /// Visibility, metres.
    std::optional<double> visibility{};
    /// Covered part of the sky, fraction 0 to 1.
    std::optional<double> cloudCover{};

    friend bool operator==(const CurrentConditions&, const CurrentConditions&) = default;
};

/// Hands the stored fields of `conditions` in order to `out`: a writer of Foundation/JSONFieldWriters.h
/// (with a const record) or a StrictJSONReader (with one to fill).
template <class Self, class Visitor>
requires std::same_as<std::remove_const_t<Self>, CurrentConditions>
void describe(Self& conditions, Visitor& out) {
    out.date("time", conditions.time);
    out.enumeration("condition", conditions.condition, allWeatherConditions);
    out.boolean("isDaylight", conditions.isDaylight);
    out.number("temperature", conditions.temperature);
    out.number("apparentTemperature", conditions.apparentTemperature);
    out.boolean("apparentTemperatureIsComputed", conditions.apparentTemperatureIsComputed);
    out.number("dewPoint", conditions.dewPoint);
    out.number("humidity", conditions.humidity);
    out.number("pressure", conditions.pressure);
    out.number("windSpeed", conditions.windSpeed);
    out.number("windGust", conditions.windGust);
    out.number("windDirection", conditions.windDirection);
    out.number("uvIndex", conditions.uvIndex);
    out.number("visibility", conditions.visibility);
    out.number("cloudCover", conditions.cloudCover);
}

/// The stored form: an object whose keys are the field names in field order; the optional numbers
/// are written only when present.
nlohmann::ordered_json toJSON(const CurrentConditions& conditions);

/// Reads the stored form strictly: "time", "condition", "isDaylight", "temperature" and
/// "apparentTemperatureIsComputed" must be present; an optional number whose key is missing or null
/// is absent; a wrong JSON type or an unknown condition fails. `path` prefixes a failure's key.
std::expected<CurrentConditions, DecodingError> currentConditionsFromJSON(const nlohmann::ordered_json& value,
                                                                          const std::string& path = {});

}  // namespace varnel
