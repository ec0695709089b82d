#include "Weather/WeatherSettings.h"

#include <nlohmann/json.hpp>
#include "Foundation/JSONReading.h"

#include <algorithm>

namespace varnel {
namespace {

std::optional<WeatherUnits> unitsFromJSON(const nlohmann::ordered_json& value) {
    const auto* temperature = jsonMember(value, "temperature");
    const auto* speed = jsonMember(value, "speed");
    const auto* pressure = jsonMember(value, "pressure");
    const auto* distance = jsonMember(value, "distance");
    if (!temperature || !speed || !pressure || !distance) return std::nullopt;
    const auto t = jsonCase(*temperature, allWeatherTemperatureUnits);
    const auto s = jsonCase(*speed, allWeatherSpeedUnits);
    const auto p = jsonCase(*pressure, allWeatherPressureUnits);
    const auto d = jsonCase(*distance, allWeatherDistanceUnits);
    if (!t || !s || !p || !d) return std::nullopt;
    return WeatherUnits{*t, *s, *p, *d};
}

std::optional<std::vector<WeatherLocation>> locationsFromJSON(const nlohmann::ordered_json& value,
                                                              const SystemTimeZones& zones) {
    if (!value.is_array()) return std::nullopt;
    std::vector<WeatherLocation> locations;
    locations.reserve(value.size());
    for (const auto& element : value) {
        auto location = weatherLocationFromJSON(element, zones);
        if (!location) return std::nullopt;
        locations.push_back(std::move(*location));
    }
    return locations;
}

}  // namespace

nlohmann::ordered_json toJSON(const WeatherSettings& settings) {
    nlohmann::ordered_json locations = nlohmann::ordered_json::array();
    for (const WeatherLocation& location : settings.locations)
        locations.push_back(toJSON(location));
    nlohmann::ordered_json json;
    json["isEnabled"] = settings.isEnabled;
    json["provider"] = std::string(toString(settings.provider));
    json["locations"] = std::move(locations);
    if (settings.primaryLocationID) json["primaryLocationID"] = settings.primaryLocationID->text();
    json["intervalMinutes"] = settings.intervalMinutes;
    json["units"] = {{"temperature", std::string(toString(settings.units.temperature))},
                     {"speed", std::string(toString(settings.units.speed))},
                     {"pressure", std::string(toString(settings.units.pressure))},
                     {"distance", std::string(toString(settings.units.distance))}};
    json["barFormat"] = std::string(toString(settings.barFormat));
    return json;
}

std::expected<WeatherSettings, DecodingError> weatherSettingsFromJSON(const nlohmann::ordered_json& value,
                                                                      const SystemTimeZones& zones) {
    if (!value.is_object()) return std::unexpected(DecodingError{DecodingProblem::notAnObject, ""});
    WeatherSettings settings;
    if (const auto* member = jsonMember(value, "isEnabled"))
        settings.isEnabled = jsonBoolean(*member).value_or(false);
    if (const auto* member = jsonMember(value, "provider"))
        settings.provider = jsonCase(*member, allWeatherProviderIDs).value_or(WeatherProviderID::metNorway);
    if (const auto* member = jsonMember(value, "locations")) {
        settings.locations = locationsFromJSON(*member, zones).value_or(std::vector<WeatherLocation>{});
        if (settings.locations.size() > WeatherSettings::maximumLocations)
            settings.locations.erase(settings.locations.begin() + WeatherSettings::maximumLocations,
                                     settings.locations.end());
    }
    if (const auto* member = jsonMember(value, "primaryLocationID")) {
        if (const auto text = jsonString(*member)) settings.primaryLocationID = UUID::fromString(*text);
    }
    if (const auto* member = jsonMember(value, "intervalMinutes")) {
        if (const auto minutes = jsonInteger(*member)) settings.intervalMinutes = *minutes;
    }
    settings.intervalMinutes = WeatherSettings::snappedInterval(settings.intervalMinutes);
    const auto* units = jsonMember(value, "units");
    const auto read = units ? unitsFromJSON(*units) : std::nullopt;
    settings.units = read ? *read : WeatherUnits::forCurrentRegion();
    if (const auto* member = jsonMember(value, "barFormat"))
        settings.barFormat =
            jsonCase(*member, allWeatherBarFormats).value_or(WeatherBarFormat::iconAndTemperature);
    return settings;
}

}  // namespace varnel
