#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "Foundation/DecodingError.h"
#include "Foundation/SystemTimeZones.h"
#include "Foundation/UUID.h"
#include "Weather/WeatherBarFormat.h"
#include "Weather/WeatherLocation.h"
#include "Weather/WeatherProviderID.h"
#include "Weather/WeatherUnits.h"

namespace varnel {

/// The weather module's persisted settings. A value; equality compares every field.
struct WeatherSettings {
    static constexpr std::int64_t defaultIntervalMinutes = 60;
    static constexpr std::size_t maximumLocations = 10;
    /// The refresh intervals offered, minutes, ascending.
    static constexpr std::array<std::int64_t, 5> intervalChoices{15, 30, 60, 120, 180};

    /// `minutes` snapped down to an interval choice: below 30 (negative too) 15, 30 to 59 30, 60
    /// to 119 60, 120 to 179 120, 180 and above 180.
    static constexpr std::int64_t snappedInterval(std::int64_t minutes) noexcept {
        if (minutes < 30) return 15;
        if (minutes < 60) return 30;
        if (minutes < 120) return 60;
        if (minutes < 180) return 120;
        return 180;
    }

    bool isEnabled = false;
    WeatherProviderID provider = WeatherProviderID::metNorway;
    /// The user's places, in the order shown everywhere.
    std::vector<WeatherLocation> locations{};
    /// The `id` of the main place, the one the menu bar item shows.
    std::optional<UUID> primaryLocationID{};
    std::int64_t intervalMinutes = defaultIntervalMinutes;
    WeatherUnits units{};
    WeatherBarFormat barFormat = WeatherBarFormat::iconAndTemperature;
    /// The notices the user chose not to see again.
    std::set<std::string> hiddenNotices{};

    friend bool operator==(const WeatherSettings&, const WeatherSettings&) = default;

    /// The settings of a fresh installation: off, `metNorway`, no places, a 60-minute interval, the
    /// current region's units (read at each call), `iconAndTemperature`, no hidden notices.
    static WeatherSettings initial() {
        WeatherSettings settings;
        settings.units = WeatherUnits::forCurrentRegion();
        return settings;
    }
};

/// The stored form, the value of "weather" in the settings document: {"isEnabled", "provider",
/// "locations" (each place in its stored form, WeatherLocation), "primaryLocationID" (the UUID's
/// upper-case text, left out when none), "intervalMinutes", "units", "barFormat"}. Write it out
/// with jsonText (Foundation/JSONText.h).
nlohmann::ordered_json toJSON(const WeatherSettings& settings);

/// Reads the stored form key by key; a key that is missing, null or unreadable takes its fallback
/// (off, `metNorway`, no places, no main place, 60 minutes, the current region's units,
/// `iconAndTemperature`). One unreadable place empties the whole list; the places read are
/// normalised (time zones checked against `zones`), the list is cut to `maximumLocations` and the
/// interval snapped. "primaryLocationID" that is no UUID text reads as none. "units" needs all
/// four known texts, else the current region's units. Fails only for a value that is not an object.
std::expected<WeatherSettings, DecodingError> weatherSettingsFromJSON(
    const nlohmann::ordered_json& value, const SystemTimeZones& zones = SystemTimeZones::shared());

}  // namespace varnel
