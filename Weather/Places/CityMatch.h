#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Weather/WeatherLocation.h"

namespace varnel {

/// One place found by the local city index or the online place search: what the weather settings
/// show as a row and turn into a saved place. A plain value; equality and the hash cover all nine
/// fields.
struct CityMatch {
    /// The city's name in the index's language.
    std::string name;
    /// The other name of the city that matched the query, when it differs from `name` after folding.
    std::optional<std::string> matchedName;
    /// The country's region code as stored ("ES"), or as the online search normalised it.
    std::string countryCode;
    /// The first-level region's name, possibly empty.
    std::string region;
    double latitude = 0;
    double longitude = 0;
    /// Metres, none when absent.
    std::optional<double> elevation;
    /// The zone identifier as stored.
    std::string timeZoneID;
    /// 0 when not given.
    std::int64_t population = 0;

    /// `name`|`countryCode`|latitude|longitude, each number in the shortest text that reads back to
    /// the same value: identifies a row in a list of matches.
    std::string id() const;

    /// The name of `countryCode` in the current locale (LocaleSource::current()), or the code.
    std::string countryName() const;

    /// ICU's display name of the region `code` in the locale `localeName` ("de_DE"); the code itself
    /// when ICU knows no name for it or it is no region code ICU would read unchanged.
    static std::string countryName(std::string_view code, std::string_view localeName);

    /// The line under the name: `region` and `countryName()`, each left out when empty or equal to
    /// `name`, joined with ", ".
    std::string detail() const;

    /// A new place for the city, with a random identifier, through the place's normalisation.
    WeatherLocation makeLocation(const SystemTimeZones& zones = SystemTimeZones::shared()) const;

    friend bool operator==(const CityMatch&, const CityMatch&) = default;
};

}  // namespace varnel

template <>
struct std::hash<varnel::CityMatch> {
    std::size_t operator()(const varnel::CityMatch& match) const noexcept;
};
