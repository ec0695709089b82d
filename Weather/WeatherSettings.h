#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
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

/// A refresh interval in minutes that is always one of WeatherSettings' interval choices: every
/// construction and assignment stores the snapped value. Reads as its number.
class SnappedIntervalMinutes {
public:
    /// `minutes` snapped down to an interval choice: below 30 (negative too) 15, 30 to 59 30, 60
    /// to 119 60, 120 to 179 120, 180 and above 180.
    static constexpr std::int64_t snapped(std::int64_t minutes) noexcept {
        if (minutes < 30) return 15;
        if (minutes < 60) return 30;
        if (minutes < 120) return 60;
        if (minutes < 180) return 120;
        return 180;
    }

    constexpr explicit SnappedIntervalMinutes(std::int64_t minutes = 60) noexcept
        : minutes_(snapped(minutes)) {}
    constexpr SnappedIntervalMinutes& operator=(std::int64_t minutes) noexcept {
        minutes_ = snapped(minutes);
        return *this;
    }
    constexpr operator std::int64_t() const noexcept { return minutes_; }
    constexpr std::int64_t value() const noexcept { return minutes_; }

    friend constexpr bool operator==(SnappedIntervalMinutes, SnappedIntervalMinutes) = default;
    friend std::ostream& operator<<(std::ostream& out, SnappedIntervalMinutes interval) {
        return out << interval.minutes_;
    }

private:
    std::int64_t minutes_;
};

/// The weather module's persisted settings. A value; equality compares every field.
struct WeatherSettings {
    static constexpr std::int64_t defaultIntervalMinutes = 60;
    static constexpr std::size_t maximumLocations = 10;
    /// The refresh intervals offered, minutes, ascending.
    static constexpr std::array<std::int64_t, 5> intervalChoices{15, 30, 60, 120, 180};

    /// See SnappedIntervalMinutes::snapped.
    static constexpr std::int64_t snappedInterval(std::int64_t minutes) noexcept {
        return SnappedIntervalMinutes::snapped(minutes);
    }

    /// The interval choices not below `provider`'s minimum interval (WeatherProviderInfo), ascending;
    /// empty when that minimum exceeds 180 minutes.
    static std::vector<std::int64_t> intervalChoicesFor(WeatherProviderID provider);
    /// The same for a minimum interval given directly.
    static std::vector<std::int64_t> intervalChoicesFor(std::chrono::duration<double> minimumInterval);

    bool isEnabled = false;
    WeatherProviderID provider = WeatherProviderID::metNorway;
    /// The user's places, in the order shown everywhere. Assigning stores the list as given (no cut
    /// to maximumLocations, no check of the main place).
    std::vector<WeatherLocation> locations{};
    /// The `id` of the main place, the one the menu bar item shows.
    std::optional<UUID> primaryLocationID{};
    /// Always one of intervalChoices: every assignment snaps.
    SnappedIntervalMinutes intervalMinutes{defaultIntervalMinutes};
    WeatherUnits units{};
    WeatherBarFormat barFormat = WeatherBarFormat::iconAndTemperature;
    /// The notices the user chose not to see again. Part of the value (equality includes it) but not
    /// of the stored form.
    std::set<std::string> hiddenNotices{};

    WeatherSettings() = default;
    /// Keeps the first maximumLocations places and snaps the interval.
    WeatherSettings(bool enabled, WeatherProviderID providerID, std::vector<WeatherLocation> places,
                    std::optional<UUID> primaryID, std::int64_t minutes, WeatherUnits displayUnits,
                    WeatherBarFormat format);

    friend bool operator==(const WeatherSettings&, const WeatherSettings&) = default;

    /// The first place whose `id` is primaryLocationID; else (none set, or not in the list) the
    /// first place; null when there are no places. Points into `locations`.
    const WeatherLocation* primaryLocation() const noexcept;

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
/// upper-case text, left out when none), "intervalMinutes", "units", "barFormat"}; hiddenNotices is not
/// stored. Write it out with jsonText (Foundation/JSONText.h).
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
