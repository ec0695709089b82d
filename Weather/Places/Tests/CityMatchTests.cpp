/*
 * Checks CityMatch, the record a place search yields: its id string and hashing, the country names
 * it looks up for a region code in a given locale, the detail line built from region and country,
 * and its conversion into a WeatherLocation. Three of the four tests start from the madrid()
 * record and change single fields, so each expectation shows the effect of one field.
 */
#include "Weather/Places/CityMatch.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include "Foundation/LocaleSource.h"

namespace varnel {
namespace city_match_tests {

// The record has no matched name, an elevation of 659 m and a population of 3255944; the tests
// copy it and alter only the field they examine.
CityMatch madrid() {
    return CityMatch{"Madrid", std::nullopt,    "ES",   "Comunidad de Madrid", 40.4165, -3.70256,
                     659.0,    "Europe/Madrid", 3255944};
}

TEST(CityMatch, IdentityAndHashCoverEveryField) {
    // The id joins name, country code, latitude and longitude with '|', so elevation, zone and
    // population play no part in it.
    EXPECT_EQ(madrid().id(), "Madrid|ES|40.4165|-3.70256");
    CityMatch whole = madrid();
    // Coordinates print in their shortest form: a whole 40 prints as "40" and 1e-7 as "1e-07",
    // never padded with zeros.
    whole.latitude = 40;
    whole.longitude = 1e-7;
    EXPECT_EQ(whole.id(), "Madrid|ES|40|1e-07");

    std::unordered_set<CityMatch> set{madrid()};
    CityMatch other = madrid();
    other.population = 1;
    // Population and matchedName are outside the id yet still make records unequal, so equality
    // covers every field and not just the id.
    EXPECT_NE(other, madrid());
    other = madrid();
    other.matchedName = "Madrit";
    EXPECT_NE(other, madrid());
    // The set ends with two elements: the record with the changed matchedName is a new one, and a
    // second copy of madrid() is a duplicate.
    set.insert(other);
    set.insert(madrid());
    EXPECT_EQ(set.size(), 2u);
}

// Only a code in ICU's region form (two upper-case letters) is named; anything else, including an
// unknown code, a lower-case code or one with a suffix, comes back unchanged, and empty stays
// empty.
TEST(CityMatch, CountryNamesFromTheLocale) {
    struct Case {
        std::string code;
        std::string locale;
        std::string name;
    };
    const Case cases[] = {
        {"ES", "en_US", "Spain"},    {"ES", "de_DE", "Spanien"},
        {"ES", "es", "Espa\u00f1a"}, {"DE", "fr_FR", "Allemagne"},
        {"QQ", "en_US", "QQ"},                               // no name: the code
        {"", "en_US", ""},           {"es", "en_US", "es"},  // not as ICU writes a region
        {"ES_x", "en_US", "ES_x"},   {"ES@x", "en_US", "ES@x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CityMatch::countryName(c.code, c.locale), c.name) << c.code << " " << c.locale;
}

// The detail joins region and localised country with ", ", leaving out any part that is empty or
// equal to the city's own name; the expected names are computed from the current locale, which
// detail() is expected to follow as well.
TEST(CityMatch, DetailLeavesOutEmptyPartsAndTheNameItself) {
    const std::string singapore = CityMatch::countryName("SG", LocaleSource::current().name());
    const std::string spain = CityMatch::countryName("ES", LocaleSource::current().name());
    struct Case {
        std::string name;
        std::string region;
        std::string code;
        std::string detail;
    };
    const Case cases[] = {
        {"Madrid", "Comunidad de Madrid", "ES", "Comunidad de Madrid, " + spain},
        {"Singapore", "Singapore", "SG", singapore == "Singapore" ? "" : singapore},  // city-state
        {"Alpha", "", "QQ", "QQ"},  // no region, no localised name: the code alone
        {singapore, singapore, "SG", ""},
        {"Madrid", "Madrid", "ES", spain},
        {"Nowhere", "", "", ""},
    };
    for (const Case& c : cases) {
        CityMatch match = madrid();
        match.name = c.name;
        match.region = c.region;
        match.countryCode = c.code;
        EXPECT_EQ(match.detail(), c.detail) << c.name << " " << c.region;
    }
}

// makeLocation rounds the coordinates to two decimals (40.41651 becomes 40.42) and the elevation
// to the nearest 10 m (1234 becomes 1230).
TEST(CityMatch, MakeLocationNormalisesTheCity) {
    CityMatch match = madrid();
    match.latitude = 40.41651;
    match.longitude = -3.70256;
    match.elevation = 1234;
    const WeatherLocation place = match.makeLocation();
    EXPECT_EQ(place.name, "Madrid");
    EXPECT_EQ(place.detail, match.detail());
    EXPECT_EQ(place.shortLabel, WeatherLocation::makeShortLabel("Madrid"));
    EXPECT_EQ(place.latitude(), 40.42);
    EXPECT_EQ(place.longitude(), -3.70);
    EXPECT_EQ(place.altitude(), 1230.0);
    EXPECT_EQ(place.timeZoneID, "Europe/Madrid");
    EXPECT_EQ(place.origin, WeatherLocation::Origin::city);
    // Each call makes a new, non-nil id, so two locations made from one match are never the same
    // place.
    EXPECT_NE(place.id, match.makeLocation().id);
    EXPECT_NE(place.id, UUID());

    // An elevation of 9500 m leaves the altitude out, and a zone id the platform does not know
    // becomes "UTC".
    match.elevation = 9500;
    match.timeZoneID = "Mars/Olympus";
    const WeatherLocation odd = match.makeLocation();
    EXPECT_EQ(odd.altitude(), std::nullopt);
    EXPECT_EQ(odd.timeZoneID, "UTC");
    match.elevation.reset();
    EXPECT_EQ(match.makeLocation().altitude(), std::nullopt);
}

}  // namespace city_match_tests
}  // namespace varnel
