#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/DecodingError.h"
#include "Foundation/RawText.h"
#include "Foundation/SystemTimeZones.h"
#include "Foundation/UUID.h"

namespace varnel {

/// One place for which the weather module fetches and shows forecasts.
///
/// Every road by which a place is made (this constructor, the stored form's reader, the city
/// conversion) normalises it the same way, so a place is always held normalised and two roads to
/// the same place give equal values:
/// - the short label is `makeShortLabel` of the label given, or of the name when none is given (an
///   empty label given stays empty);
/// - latitude and longitude: a value that is not finite becomes 0, one at or below the lower bound
///   the lower bound, one above the upper bound the upper bound (latitude ±90, longitude ±180);
///   then it is rounded, halves away from zero, to two decimals for a city (about 1 km) and one
///   decimal for typed coordinates (about 11 km);
/// - the altitude is kept only for a city, when finite and below 8995 m in magnitude, rounded to
///   10 m with halves away from zero. (Cutting at 8995 rather than 9000 keeps the rounding from
///   making 9000, which a second normalisation would then drop: a place read back from its stored
///   form would lose its altitude and differ from the one saved.)
/// - a time zone identifier that the zone database does not know becomes "UTC".
///
/// The coordinates and altitude are fixed when the value is made. `id`, `name`, `detail`,
/// `shortLabel`, `timeZoneID` and `origin` may be assigned later, and are stored as assigned.
/// Equality and the hash cover all nine fields.
class WeatherLocation {
public:
    /// Where a place came from. Stored by raw value, the case name.
    enum class Origin : std::uint8_t {
        city,         // a city from the city index or the place search
        coordinates,  // coordinates the user typed
    };

    WeatherLocation(UUID id, std::string name, std::string detail, std::optional<std::string> shortLabel,
                    double latitude, double longitude, std::optional<double> altitude, std::string timeZoneID,
                    Origin origin, const SystemTimeZones& zones = SystemTimeZones::shared());

    /// The default short label of a name: its letters and numbers with diacritics folded away, in
    /// upper case, cut to four user-perceived characters when the name has at most four (counted
    /// before cleaning), else to three. "Köln" gives "KOLN", "A B C D" gives "ABC", "Groß" "GROS".
    static std::string makeShortLabel(std::string_view name);

    /// The decimal places of a degree that the coordinates of a place of `origin` keep: 2 for a
    /// city, 1 for typed coordinates. Every request names the place by these coordinates.
    static int coordinateDecimals(Origin origin) noexcept { return origin == Origin::city ? 2 : 1; }
    /// What that rounding comes to on the ground: the length of one step of the last decimal kept
    /// along a meridian (111.2 km a degree), in whole kilometres (1 for a city, 11 typed).
    static std::int64_t roundingKilometres(Origin origin) noexcept;

    /// A label the user typed, cleaned like a name and cut to four characters; none when nothing is
    /// left. "  zürich!" gives "ZURI", "--" none.
    static std::optional<std::string> userLabel(std::string_view text);

    /// Identity of the place; forecasts and the store's per-place state refer to it.
    UUID id;
    /// Display name, such as a city's name.
    std::string name;
    /// The line shown under the name (a city's region and country); may be empty.
    std::string detail;
    /// At most four upper-case letters and digits, for the menu bar styles with a label.
    std::string shortLabel;
    /// The place's zone in the system's zone database ("Europe/Madrid"), or "UTC".
    std::string timeZoneID;
    Origin origin;

    /// Degrees, −90 to 90, coarsened.
    double latitude() const noexcept { return latitude_; }
    /// Degrees, −180 to 180, coarsened.
    double longitude() const noexcept { return longitude_; }
    /// Metres, a multiple of 10 below 9000 in magnitude; only for a city.
    std::optional<double> altitude() const noexcept { return altitude_; }

    /// The zone named by `timeZoneID`, or the fixed zone of offset zero when `zones` knows none.
    std::shared_ptr<const icu::TimeZone> timeZone(
        const SystemTimeZones& zones = SystemTimeZones::shared()) const;

    friend bool operator==(const WeatherLocation&, const WeatherLocation&) = default;

private:
    double latitude_;
    double longitude_;
    std::optional<double> altitude_;
};

inline constexpr std::array<WeatherLocation::Origin, 2> allWeatherLocationOrigins{
    WeatherLocation::Origin::city, WeatherLocation::Origin::coordinates};

constexpr std::string_view toString(WeatherLocation::Origin origin) noexcept {
    return origin == WeatherLocation::Origin::city ? "city" : "coordinates";
}

/// The origin whose raw value equals `text` exactly, or nullopt.
constexpr std::optional<WeatherLocation::Origin> weatherLocationOriginFromString(
    std::string_view text) noexcept {
    return caseFromRawText(text, allWeatherLocationOrigins);
}

/// Hands the stored fields of `location` in order to `out` (see Foundation/JSONFieldWriters.h).
template <class Writer>
void describe(const WeatherLocation& location, Writer& out) {
    out.uuid("id", location.id);
    out.text("name", location.name);
    out.text("detail", location.detail);
    out.text("shortLabel", location.shortLabel);
    out.number("latitude", location.latitude());
    out.number("longitude", location.longitude());
    out.number("altitude", location.altitude());
    out.text("timeZoneID", location.timeZoneID);
    out.text("origin", toString(location.origin));
}

/// The stored form: {"id" (the upper-case hyphenated UUID), "name", "detail", "shortLabel",
/// "latitude", "longitude", "altitude" (left out when none), "timeZoneID", "origin"}.
nlohmann::ordered_json toJSON(const WeatherLocation& location);

/// Reads the stored form and normalises what it read as the constructor does. "id", "name",
/// "latitude", "longitude" and "timeZoneID" are required; for the others missing and null mean the
/// same: "detail" an empty text, "shortLabel" none given (derived from the name), "altitude" none,
/// "origin" `coordinates`. A required key missing, a key of the wrong JSON type, an "id" that is no
/// UUID or an "origin" other than "city" and "coordinates" makes the place unreadable.
std::expected<WeatherLocation, DecodingError> weatherLocationFromJSON(
    const nlohmann::ordered_json& value, const SystemTimeZones& zones = SystemTimeZones::shared());

}  // namespace varnel

template <>
struct std::hash<varnel::WeatherLocation> {
    std::size_t operator()(const varnel::WeatherLocation& location) const noexcept;
};
