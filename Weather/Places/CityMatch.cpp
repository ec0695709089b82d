/*
 * Derives the text the settings show for a match, and the hash that goes with its equality. `id`
 * and `detail` are built from the stored fields, country names come from ICU's display data, and
 * `makeLocation` hands the fields to WeatherLocation with a fresh random identifier. The hash
 * passes hashValues the same nine fields that the defaulted equality compares, so equal matches
 * hash alike.
 */
#include "Weather/Places/CityMatch.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <charconv>
#include "Foundation/Hash.h"
#include "Foundation/LocaleSource.h"

namespace varnel {

namespace {

std::string shortest(double value) {
    char buffer[32];
    // to_chars with no format writes the shortest text that reads back to the same double, so
    // 40.4168 stays "40.4168" and a given value always yields the same id.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

}  // namespace

std::string CityMatch::id() const {
    // For example, name "Madrid", code "ES", latitude 40.4168 and longitude -3.7038 give
    // "Madrid|ES|40.4168|-3.7038".
    return name + "|" + countryCode + "|" + shortest(latitude) + "|" + shortest(longitude);
}

std::string CityMatch::countryName() const {
    return countryName(countryCode, LocaleSource::current().name());
}

std::string CityMatch::countryName(std::string_view code, std::string_view localeName) {
    const std::string region(code);
    // ICU parses the code as part of a locale name: a text holding "_", "@" or the like would name
    // another region, or none, so only a code ICU keeps as written is looked up.
    const icu::Locale place("", region.c_str());
    // An empty code, one ICU could not parse, or one whose parsed country differs from the input
    // is returned as given, with no name looked up.
    if (region.empty() || place.isBogus() || region != place.getCountry()) return region;
    const icu::Locale display(std::string(localeName).c_str());
    icu::UnicodeString shown;
    place.getDisplayCountry(display, shown);
    std::string text;
    shown.toUTF8String(text);
    // ICU may yield an empty display name; the code then stands in its place.
    return text.empty() ? region : text;
}

std::string CityMatch::detail() const {
    const std::string country = countryName();
    std::string out;
    for (const std::string_view part : {std::string_view(region), std::string_view(country)}) {
        // With name "Madrid", region "Madrid" and the country shown as "Spain", the region is
        // skipped as a repeat and the result is "Spain". An empty region and country give an empty
        // line.
        if (part.empty() || part == name) continue;
        if (!out.empty()) out += ", ";
        out += part;
    }
    return out;
}

WeatherLocation CityMatch::makeLocation(const SystemTimeZones& zones) const {
    return WeatherLocation(UUID::random(), name, detail(), std::nullopt, latitude, longitude, elevation,
                           timeZoneID, WeatherLocation::Origin::city, zones);
}

}  // namespace varnel

std::size_t std::hash<varnel::CityMatch>::operator()(const varnel::CityMatch& match) const noexcept {
    return varnel::hashValues(match.name, match.matchedName, match.countryCode, match.region, match.latitude,
                              match.longitude, match.elevation, match.timeZoneID, match.population);
}
