/*
 * Converts WeatherSettings to and from their stored JSON form, and implements the struct's place
 * and interval helpers. Reading goes key by key. unitsFromJSON and locationsFromJSON return
 * nullopt on any bad part, so the caller can swap in a whole fallback. keepFirstLocations applies
 * the maximumLocations cut that both the constructor and the reader use. Writing emits each field
 * under the same keys the reader looks up.
 */
#include "Weather/WeatherSettings.h"

#include <nlohmann/json.hpp>
#include "Foundation/JSONReading.h"
#include "Weather/Service/WeatherProviderInfo.h"

#include <algorithm>

namespace varnel {
namespace {

std::optional<WeatherUnits> unitsFromJSON(const nlohmann::ordered_json& value) {
    const auto* temperature = jsonMember(value, "temperature");
    const auto* speed = jsonMember(value, "speed");
    const auto* pressure = jsonMember(value, "pressure");
    const auto* distance = jsonMember(value, "distance");
    // All four keys must be present; one missing key rejects the whole units object instead of
    // mixing read and default units.
    if (!temperature || !speed || !pressure || !distance) return std::nullopt;
    const auto t = jsonCase(*temperature, allWeatherTemperatureUnits);
    const auto s = jsonCase(*speed, allWeatherSpeedUnits);
    const auto p = jsonCase(*pressure, allWeatherPressureUnits);
    const auto d = jsonCase(*distance, allWeatherDistanceUnits);
    // A present key with an unknown text also rejects the whole object, and the caller then uses
    // the current region's units.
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
        // One unreadable element discards every place read so far: [good, bad, good] yields
        // nullopt, not two places.
        if (!location) return std::nullopt;
        locations.push_back(std::move(*location));
    }
    return locations;
}

// Trims in place. With 12 places, the entries at indexes 10 and 11 are erased; a list at or under
// the limit is left untouched.
void keepFirstLocations(std::vector<WeatherLocation>& locations) {
    if (locations.size() > WeatherSettings::maximumLocations)
        locations.erase(locations.begin() + WeatherSettings::maximumLocations, locations.end());
}

}  // namespace

WeatherSettings::WeatherSettings(bool enabled, WeatherProviderID providerID,
                                 std::vector<WeatherLocation> places, std::optional<UUID> primaryID,
                                 std::int64_t minutes, WeatherUnits displayUnits, WeatherBarFormat format)
    : isEnabled(enabled),
      provider(providerID),
      locations(std::move(places)),
      primaryLocationID(primaryID),
      intervalMinutes(minutes),
      units(displayUnits),
      barFormat(format) {
    // Trims the member, since the parameter has been moved from; the interval was already snapped
    // by SnappedIntervalMinutes' constructor.
    keepFirstLocations(locations);
}

const WeatherLocation* WeatherSettings::primaryLocation() const noexcept {
    if (locations.empty()) return nullptr;
    if (primaryLocationID) {
        // Matches on the id projection; when ids repeat, the first match wins.
        const auto found = std::ranges::find(locations, *primaryLocationID, &WeatherLocation::id);
        if (found != locations.end()) return &*found;
    }
    return &locations.front();
}

std::vector<std::int64_t> WeatherSettings::intervalChoicesFor(std::chrono::duration<double> minimumInterval) {
    // Divides seconds by 60 as a double so a fractional minimum survives. For a 90-second minimum
    // (1.5), all five choices pass; for 1200 seconds (20), 30, 60, 120 and 180 remain.
    const double minimumMinutes = minimumInterval.count() / 60.0;
    std::vector<std::int64_t> choices;
    for (const std::int64_t choice : intervalChoices)
        if (static_cast<double>(choice) >= minimumMinutes) choices.push_back(choice);
    return choices;
}

std::vector<std::int64_t> WeatherSettings::intervalChoicesFor(WeatherProviderID provider) {
    // The provider's minimum becomes a double count of seconds, which the overload above then
    // divides by 60.
    return intervalChoicesFor(std::chrono::duration<double>(info(provider).minimumInterval));
}

nlohmann::ordered_json toJSON(const WeatherSettings& settings) {
    nlohmann::ordered_json locations = nlohmann::ordered_json::array();
    for (const WeatherLocation& location : settings.locations)
        locations.push_back(toJSON(location));
    nlohmann::ordered_json json;
    json["isEnabled"] = settings.isEnabled;
    json["provider"] = std::string(toString(settings.provider));
    json["locations"] = std::move(locations);
    // With no main place the key is left out rather than written as null; the reader treats both
    // as none.
    if (settings.primaryLocationID) json["primaryLocationID"] = settings.primaryLocationID->text();
    // Writes the already snapped number, so reading it back leaves it unchanged.
    json["intervalMinutes"] = settings.intervalMinutes.value();
    json["units"] = {{"temperature", std::string(toString(settings.units.temperature))},
                     {"speed", std::string(toString(settings.units.speed))},
                     {"pressure", std::string(toString(settings.units.pressure))},
                     {"distance", std::string(toString(settings.units.distance))}};
    json["barFormat"] = std::string(toString(settings.barFormat));
    return json;
}

std::expected<WeatherSettings, DecodingError> weatherSettingsFromJSON(const nlohmann::ordered_json& value,
                                                                      const SystemTimeZones& zones) {
    // This is the only error path; every key below falls back on its own.
    if (!value.is_object()) return std::unexpected(DecodingError{DecodingProblem::notAnObject, ""});
    // Starts from the defaults, so a missing key simply leaves its field as it is.
    WeatherSettings settings;
    if (const auto* member = jsonMember(value, "isEnabled"))
        settings.isEnabled = jsonBoolean(*member).value_or(false);
    if (const auto* member = jsonMember(value, "provider"))
        settings.provider = jsonCase(*member, allWeatherProviderIDs).value_or(WeatherProviderID::metNorway);
    if (const auto* member = jsonMember(value, "locations")) {
        // An unreadable list becomes empty; a readable one is cut afterwards, so 15 good places
        // keep the first 10.
        settings.locations = locationsFromJSON(*member, zones).value_or(std::vector<WeatherLocation>{});
        keepFirstLocations(settings.locations);
    }
    if (const auto* member = jsonMember(value, "primaryLocationID")) {
        if (const auto text = jsonString(*member)) settings.primaryLocationID = UUID::fromString(*text);
    }
    if (const auto* member = jsonMember(value, "intervalMinutes")) {
        // Assignment snaps the value: a stored 45 becomes 30, and 200 becomes 180.
        if (const auto minutes = jsonInteger(*member)) settings.intervalMinutes = *minutes;
    }
    const auto* units = jsonMember(value, "units");
    // A missing key and an unusable object both lead to the region lookup, which runs on every
    // such read.
    const auto read = units ? unitsFromJSON(*units) : std::nullopt;
    settings.units = read ? *read : WeatherUnits::forCurrentRegion();
    if (const auto* member = jsonMember(value, "barFormat"))
        settings.barFormat =
            jsonCase(*member, allWeatherBarFormats).value_or(WeatherBarFormat::iconAndTemperature);
    return settings;
}

}  // namespace varnel
