#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "Weather/WeatherBarFormat.h"
#include "Weather/WeatherLocation.h"
#include "Weather/WeatherProviderID.h"
#include "Weather/WeatherUnits.h"

namespace varnel {

/// The weather module's persisted settings. A value; equality compares every field.
struct WeatherSettings {
    static constexpr std::int64_t defaultIntervalMinutes = 60;

    bool isEnabled = false;
    WeatherProviderID provider = WeatherProviderID::metNorway;
    /// The user's places, in the order shown everywhere.
    std::vector<WeatherLocation> locations{};
    /// The `id` of the main place, the one the menu bar item shows.
    std::optional<std::string> primaryLocationID{};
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

}  // namespace varnel
