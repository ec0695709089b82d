/*
 * Builds and reads places so that they are always held normalised. The constructor coarsens the
 * coordinates to a number of decimals set by the origin, keeps the altitude only for a city, swaps
 * an unknown zone identifier for "UTC" and derives the short label. The JSON reader gathers raw
 * fields through a StrictJSONReader and then passes them through that same constructor, so a place
 * read back equals the one saved. toJSON and the hash both work from the normalised accessors.
 */
#include "Weather/WeatherLocation.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include "Foundation/Hash.h"
#include "Foundation/JSONFieldWriters.h"
#include "Foundation/StrictJSONReader.h"
#include "Foundation/TextFolding.h"

namespace varnel {

namespace {

// Altitudes from this magnitude on are dropped: every altitude kept rounds to at most 8990 m.
constexpr double altitudeLimit = 8995;

// The letters and numbers of `text`, diacritics folded away, in upper case.
std::string cleanedLabel(std::string_view text) {
    return lettersAndNumbers(upperCased(withoutDiacritics(text)));
}

// `value` brought into [lower, upper] (a value at or below `lower` becomes `lower`, one that is not
// finite 0) and rounded to 1/`scale`, halves away from zero.
double coarsened(double value, double lower, double upper, double scale) {
    if (!std::isfinite(value)) return 0;
    // The lower bound is inclusive, so -95 becomes -90 and 200 becomes 180. For a city (scale
    // 100), 40.4168 becomes 4041.68, which rounds to 4042 and gives 40.42. For typed coordinates
    // (scale 10), it becomes 404.168, which rounds to 404 and gives 40.4.
    const double bounded = value <= lower ? lower : (value > upper ? upper : value);
    return std::round(bounded * scale) / scale;
}

std::optional<double> normalisedAltitude(std::optional<double> altitude, WeatherLocation::Origin origin) {
    if (origin != WeatherLocation::Origin::city || !altitude) return std::nullopt;
    // The limit is checked before rounding. So 8994 gives round(899.4) = 899, which is 8990 and is
    // kept, while 8995 would round to 9000 and is dropped here.
    if (!std::isfinite(*altitude) || std::abs(*altitude) >= altitudeLimit) return std::nullopt;
    // Halves go away from zero: -15 gives round(-1.5) = -2, which is -20.
    return std::round(*altitude / 10) * 10;
}

}  // namespace

// In the initialisers, `name` is the member, already filled from placeName because it is declared
// before shortLabel. Likewise `origin` in the body is the member.
WeatherLocation::WeatherLocation(UUID placeID, std::string placeName, std::string placeDetail,
                                 std::optional<std::string> label, double latitude, double longitude,
                                 std::optional<double> altitude, std::string zoneID, Origin placeOrigin,
                                 const SystemTimeZones& zones)
    : id(placeID),
      name(std::move(placeName)),
      detail(std::move(placeDetail)),
      shortLabel(makeShortLabel(label ? *label : name)),
      timeZoneID(zones.knows(zoneID) ? std::move(zoneID) : std::string("UTC")),
      origin(placeOrigin) {
    // The scale is 100 for a city and 10 for typed coordinates.
    const double scale = std::pow(10.0, coordinateDecimals(origin));
    latitude_ = coarsened(latitude, -90, 90, scale);
    longitude_ = coarsened(longitude, -180, 180, scale);
    altitude_ = normalisedAltitude(altitude, origin);
}

std::int64_t WeatherLocation::roundingKilometres(Origin origin) noexcept {
    // The mean length of a degree of latitude.
    constexpr double kilometresPerDegree = 111.2;
    // 111.2 / 100 = 1.112 rounds to 1 for a city, and 111.2 / 10 = 11.12 rounds to 11 for typed
    // coordinates.
    return std::llround(kilometresPerDegree / std::pow(10.0, coordinateDecimals(origin)));
}

std::string WeatherLocation::makeShortLabel(std::string_view name) {
    // The length is counted on the raw name, before cleaning. "Madrid" has 6 characters and so
    // gives "MAD", while "A B C D" has 7 and so gives "ABC" even though cleaning leaves four
    // letters.
    const std::size_t length = characterCount(name) <= 4 ? 4 : 3;
    return prefixCharacters(cleanedLabel(name), length);
}

std::optional<std::string> WeatherLocation::userLabel(std::string_view text) {
    std::string cleaned = cleanedLabel(text);
    if (cleaned.empty()) return std::nullopt;
    return prefixCharacters(cleaned, 4);
}

std::shared_ptr<const icu::TimeZone> WeatherLocation::timeZone(const SystemTimeZones& zones) const {
    return zones.zoneOrUTC(timeZoneID);
}

nlohmann::ordered_json toJSON(const WeatherLocation& location) { return JSONValueWriter::valueOf(location); }

std::expected<WeatherLocation, DecodingError> weatherLocationFromJSON(const nlohmann::ordered_json& value,
                                                                      const SystemTimeZones& zones) {
    // Every field is read into a local first. The reader's error is checked only once, after all
    // reads, and it is returned when any read failed.
    StrictJSONReader r(value);
    UUID id;
    std::string name;
    std::optional<std::string> detail;
    std::optional<std::string> shortLabel;
    double latitude = 0;
    double longitude = 0;
    std::optional<double> altitude;
    std::string timeZoneID;
    std::optional<WeatherLocation::Origin> origin;
    r.uuid("id", id);
    r.text("name", name);
    r.text("detail", detail);
    r.text("shortLabel", shortLabel);
    r.number("latitude", latitude);
    r.number("longitude", longitude);
    r.number("altitude", altitude);
    r.text("timeZoneID", timeZoneID);
    r.enumeration("origin", origin, allWeatherLocationOrigins);
    if (r.failed()) return std::unexpected(r.error());
    // A missing "detail" becomes empty and a missing "origin" becomes coordinates. A missing
    // "shortLabel" stays none, so the constructor derives it from the name. The stored numbers are
    // normalised again on reading.
    return WeatherLocation(id, std::move(name), detail.value_or(std::string()), std::move(shortLabel),
                           latitude, longitude, altitude, std::move(timeZoneID),
                           origin.value_or(WeatherLocation::Origin::coordinates), zones);
}

}  // namespace varnel

std::size_t std::hash<varnel::WeatherLocation>::operator()(
    const varnel::WeatherLocation& location) const noexcept {
    // Hashes the same nine fields that the defaulted equality compares, reading the private
    // coordinates through their accessors, so equal places hash equally.
    return varnel::hashValues(location.id, location.name, location.detail, location.shortLabel,
                              location.latitude(), location.longitude(), location.altitude(),
                              location.timeZoneID, location.origin);
}
