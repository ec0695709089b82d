/*
 * Checks how WeatherLocation normalises what it is given: short labels made from names or typed by
 * users, coordinates and altitudes coarsened according to the origin, time zones that fall back to
 * UTC, equality and hashing, and reading the stored JSON form. Each test builds places through the
 * constructor or the JSON reader, and then compares the normalised fields with expected values.
 * Normalisation happens when a place is built; a later field assignment is stored as given. The
 * last test passes batches of places through WeatherSettings JSON and back, which links the
 * location's normalisation to the settings' serialisation.
 */
#include "Weather/WeatherLocation.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>
#include "Weather/WeatherSettings.h"

namespace varnel {
namespace weather_location_tests {

using Origin = WeatherLocation::Origin;

// Non-finite inputs for the coordinate and altitude cases, where they become 0 or no altitude.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// One identifier shared by every place built here, so two places differ only in the field a test
// changes; the JSON tests spell it in both letter cases and expect this same value.
const UUID placeID = *UUID::fromString("6E1C5B2A-0000-4000-8000-0000000000AA");

// No label is given, so the short label always comes from "Madrid"; only the coordinates,
// altitude, origin and zone vary between calls.
WeatherLocation make(double latitude, double longitude, std::optional<double> altitude, Origin origin,
                     std::string zone = "Europe/Madrid") {
    return WeatherLocation(placeID, "Madrid", "Madrid, Spain", std::nullopt, latitude, longitude, altitude,
                           std::move(zone), origin);
}

TEST(WeatherLocation, ShortLabelsKeepUpperCaseLettersAndDigitsOfTheName) {
    struct Case {
        const char* name;
        const char* label;
    };
    // Letters are upper-cased, and accents are dropped where the letter decomposes (ö to O, î to
    // I) but kept where it does not (Æ, Ø, 東京). Spaces and punctuation go. As the inline comments
    // put it, a name of at most four characters keeps four, and a longer one keeps three (St.
    // Gallen gives STG).
    for (const Case& c :
         {Case{"Oslo", "OSLO"}, Case{"Köln", "KOLN"}, Case{"New York", "NEW"}, Case{"São Paulo", "SAO"},
          Case{"St. Gallen", "STG"}, Case{"a b", "AB"},
          Case{"Groß", "GROS"},    // four characters, so four kept: G R O S (of SS)
          Case{"A B C D", "ABC"},  // seven characters before cleaning, so three
          Case{"", ""}, Case{"Ærø", "ÆRØ"}, Case{"東京", "東京"}, Case{"Île-de-France", "ILE"}}) {
        // The name is streamed on failure so the failing case can be identified.
        EXPECT_EQ(WeatherLocation::makeShortLabel(c.name), c.label) << c.name;
    }
}

// A typed label is cleaned like a name but always cut to four characters, and is absent when
// nothing survives, as with "--" or an empty string; "straße" yields STRA because only four of its
// expanded letters are kept.
TEST(WeatherLocation, UserLabelsKeepFourCleanedCharactersOrNothing) {
    struct Case {
        const char* typed;
        std::optional<std::string> label;
    };
    for (const Case& c : {Case{"  zürich!", "ZURI"}, Case{"--", std::nullopt}, Case{"ab-cd", "ABCD"},
                          Case{"", std::nullopt}, Case{"x", "X"}, Case{"straße", "STRA"}}) {
        EXPECT_EQ(WeatherLocation::userLabel(c.typed), c.label) << c.typed;
    }
}

TEST(WeatherLocation, LabelsGivenOrDerivedFromTheName) {
    // Builds a place named Zaragoza in UTC with city origin and returns only its short label.
    const auto labelled = [](std::optional<std::string> label) {
        return WeatherLocation(placeID, "Zaragoza", "", std::move(label), 0, 0, std::nullopt, "UTC",
                               Origin::city)
            .shortLabel;
    };
    // With no label given, the label is derived from the name: ZAR from an eight-character name.
    EXPECT_EQ(labelled(std::nullopt), "ZAR");
    EXPECT_EQ(labelled(std::string("")), "");  // given but empty stays empty
    // A given label is cleaned like a name: "zgz!" loses its mark, and "Home town" is long and
    // keeps three.
    EXPECT_EQ(labelled(std::string("zgz!")), "ZGZ");
    EXPECT_EQ(labelled(std::string("Home town")), "HOM");
}

// Latitude is clamped to ±90 and longitude to ±180, and non-finite values become 0. A city rounds
// to two decimals and typed coordinates to one, so 41.38879 becomes 41.39 or 41.4. The values
// 0.125 and 0.25 are exact in binary, so those cases test true halves, which round away from zero.
TEST(WeatherLocation, CoordinatesAreBoundedAndCoarsenedByOrigin) {
    struct Case {
        double latitude;
        double longitude;
        Origin origin;
        double expectedLatitude;
        double expectedLongitude;
    };
    const std::vector<Case> cases{
        {41.38879, 2.16992, Origin::city, 41.39, 2.17},
        {41.38879, 2.16992, Origin::coordinates, 41.4, 2.2},
        {91, 180.4, Origin::city, 90, 180},
        {-95, -180.4, Origin::city, -90, -180},
        {nan, infinity, Origin::city, 0, 0},
        {-infinity, nan, Origin::coordinates, 0, 0},
        {0.125, -0.125, Origin::city, 0.13, -0.13},  // halves away from zero
        {0.25, -0.25, Origin::coordinates, 0.3, -0.3},
        {-90, -180, Origin::coordinates, -90, -180},
    };
    for (const Case& c : cases) {
        const WeatherLocation place = make(c.latitude, c.longitude, std::nullopt, c.origin);
        // The comparisons are exact, so rounding must produce the very double that the literal
        // 41.39 or 0.3 denotes.
        EXPECT_EQ(place.latitude(), c.expectedLatitude) << c.latitude << " " << toString(c.origin);
        EXPECT_EQ(place.longitude(), c.expectedLongitude) << c.longitude << " " << toString(c.origin);
    }
}

// City altitudes round to the nearest ten metres with halves away from zero (1235 to 1240, -15 to
// -20). Any value that would reach ±9000 is dropped, and so is NaN. Typed coordinates never keep
// an altitude.
TEST(WeatherLocation, CityAltitudesRoundToTenMetresBelow9000) {
    struct Case {
        std::optional<double> altitude;
        Origin origin;
        std::optional<double> expected;
    };
    const std::vector<Case> cases{
        {1234, Origin::city, 1230},
        {1235, Origin::city, 1240},
        {-15, Origin::city, -20},
        {0, Origin::city, 0},
        {8994.9, Origin::city, 8990},
        // 8995 to 8999 would round to 9000, which the next normalisation drops: dropped at once.
        {8995, Origin::city, std::nullopt},
        {8999, Origin::city, std::nullopt},
        {-8999, Origin::city, std::nullopt},
        {9000, Origin::city, std::nullopt},
        {-9000, Origin::city, std::nullopt},
        {nan, Origin::city, std::nullopt},
        {std::nullopt, Origin::city, std::nullopt},
        {1234, Origin::coordinates, std::nullopt},
    };
    // value_or(-1) lets the failure message print a missing input altitude.
    for (const Case& c : cases)
        EXPECT_EQ(make(40, -3, c.altitude, c.origin).altitude(), c.expected) << c.altitude.value_or(-1);
}

// A zone name the system's zone data does not know, including an empty or path-like string, is
// stored as "UTC". The test is skipped where that data is missing, because the check depends on
// it.
TEST(WeatherLocation, UnknownTimeZonesBecomeUTC) {
    if (!std::filesystem::is_directory("/usr/share/zoneinfo")) GTEST_SKIP() << "no tzdata";
    struct Case {
        const char* given;
        const char* stored;
    };
    for (const Case& c : {Case{"Europe/Madrid", "Europe/Madrid"},
                          Case{"America/Ciudad_Juarez", "America/Ciudad_Juarez"}, Case{"Nowhere/Else", "UTC"},
                          Case{"", "UTC"}, Case{"../../etc/passwd", "UTC"}, Case{"UTC", "UTC"}}) {
        const WeatherLocation place = make(40, -3, std::nullopt, Origin::city, c.given);
        EXPECT_EQ(place.timeZoneID, c.stored) << c.given;
    }
    WeatherLocation place = make(40, -3, std::nullopt, Origin::city);
    // ICU gives raw offsets in milliseconds, so Madrid's one hour ahead of UTC reads 3,600,000.
    EXPECT_EQ(place.timeZone()->getRawOffset(), 3'600'000);
    place.timeZoneID = "Nowhere/Else";  // an assignment is stored as it is
    EXPECT_EQ(place.timeZoneID, "Nowhere/Else");
    // timeZone() looks up the stored ID each time it is called, so an unknown ID assigned after
    // construction still resolves to the shared UTC zone.
    EXPECT_EQ(place.timeZone(), SystemTimeZones::utc());
}

TEST(WeatherLocation, EqualityAndHashCoverEveryField) {
    const WeatherLocation base = make(40.42, -3.7, 660, Origin::city);
    // Nine copies, each changed in exactly one field below.
    std::vector<WeatherLocation> variants(9, base);
    variants[0].id = UUID::random();
    variants[1].name = "Other";
    variants[2].detail = "";
    variants[3].shortLabel = "MDR";
    // Latitude, longitude and altitude are read through accessors, so these variants are built
    // again with make rather than assigned.
    variants[4] = make(40.43, -3.7, 660, Origin::city);
    variants[5] = make(40.42, -3.71, 660, Origin::city);
    variants[6] = make(40.42, -3.7, std::nullopt, Origin::city);
    variants[7].timeZoneID = "UTC";
    variants[8].origin = Origin::coordinates;
    std::unordered_set<WeatherLocation> set{base};
    for (const WeatherLocation& variant : variants) {
        EXPECT_NE(variant, base);
        set.insert(variant);
    }
    // The base plus nine variants gives ten entries, so no variant compared equal to another.
    EXPECT_EQ(set.size(), 10U);
    // A separately built equal place is found once, so hashing and equality follow the values.
    EXPECT_EQ(set.count(make(40.42, -3.7, 660, Origin::city)), 1U);
}

// Parses into ordered_json, which keeps keys in the order they were written.
nlohmann::ordered_json parsed(const char* text) { return nlohmann::ordered_json::parse(text); }

// The failure of a reading, or none when it succeeded.
template <class T>
std::optional<DecodingError> errorOf(const std::expected<T, DecodingError>& read) {
    // Turns the reader's result into an optional error so that EXPECT_EQ can compare it directly.
    if (read) return std::nullopt;
    return read.error();
}

TEST(WeatherLocation, StoredFormFillsDefaultsAndNormalisesWhatItReads) {
    // Without "origin": typed coordinates, so one decimal and no altitude; without "shortLabel" the
    // name's; without "detail" an empty one; null means missing.
    const auto minimal = weatherLocationFromJSON(parsed(R"({"id":"6e1c5b2a-0000-4000-8000-0000000000aa",
        "name":"Köln","latitude":50.93753,"longitude":6.96028,"altitude":53,"timeZoneID":"Europe/Berlin",
        "detail":null,"shortLabel":null})"));
    // Stops the test before a failed read is dereferenced.
    ASSERT_TRUE(minimal.has_value());
    // With no origin, the place counts as typed coordinates: 50.93753 becomes 50.9, 6.96028
    // becomes 7.0 and the altitude 53 is dropped. A null detail reads as empty, a null label is
    // derived from the name, and the lower-case id reads as placeID.
    EXPECT_EQ(*minimal, WeatherLocation(placeID, "Köln", "", std::nullopt, 50.9, 7.0, std::nullopt,
                                        "Europe/Berlin", Origin::coordinates));
    EXPECT_EQ(minimal->shortLabel, "KOLN");
    EXPECT_EQ(minimal->latitude(), 50.9);
    EXPECT_FALSE(minimal->altitude().has_value());

    // The label "bcn" is cleaned to BCN, the city rounding gives 41.39 and 2.17, an altitude of 12
    // becomes 10, the unknown zone becomes UTC and the extra key is ignored.
    const auto city = weatherLocationFromJSON(parsed(R"({"id":"6E1C5B2A-0000-4000-8000-0000000000AA",
        "name":"Barcelona","detail":"Catalonia, Spain","shortLabel":"bcn","latitude":41.38879,
        "longitude":2.16992,"altitude":12,"timeZoneID":"Atlantis/Capital","origin":"city","extra":[1]})"));
    ASSERT_TRUE(city.has_value());
    EXPECT_EQ(city->shortLabel, "BCN");
    EXPECT_EQ(city->latitude(), 41.39);
    EXPECT_EQ(city->longitude(), 2.17);
    EXPECT_EQ(city->altitude(), 10);
    EXPECT_EQ(city->timeZoneID, "UTC");
    EXPECT_EQ(city->detail, "Catalonia, Spain");
}

TEST(WeatherLocation, StoredFormWithoutARequiredKeyOrWithABadValueIsUnreadable) {
    const nlohmann::ordered_json whole =
        parsed(R"({"id":"6E1C5B2A-0000-4000-8000-0000000000AA","name":"Madrid",
        "detail":"","shortLabel":"MAD","latitude":40.42,"longitude":-3.7,"altitude":660,
        "timeZoneID":"Europe/Madrid","origin":"city"})");
    // The intact document must read, so each failure below comes only from the one key that was
    // spoiled.
    ASSERT_TRUE(weatherLocationFromJSON(whole).has_value());
    struct Case {
        const char* key;
        nlohmann::ordered_json value;  // null: the key is removed
        DecodingProblem problem;
    };
    // Removing id, name, latitude, longitude or timeZoneID fails, while optional keys fail only
    // when their value has the wrong type. The origin must match a case name exactly, so "City" is
    // rejected.
    const std::vector<Case> cases{
        {"id", nullptr, DecodingProblem::missingValue},
        {"name", nullptr, DecodingProblem::missingValue},
        {"latitude", nullptr, DecodingProblem::missingValue},
        {"longitude", nullptr, DecodingProblem::missingValue},
        {"timeZoneID", nullptr, DecodingProblem::missingValue},
        {"id", "madrid", DecodingProblem::invalidValue},
        {"latitude", "40.42", DecodingProblem::wrongType},
        {"name", 5, DecodingProblem::wrongType},
        {"altitude", true, DecodingProblem::wrongType},
        {"detail", nlohmann::ordered_json::array(), DecodingProblem::wrongType},
        {"origin", "town", DecodingProblem::unknownCase},
        {"origin", "City", DecodingProblem::unknownCase},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so the spoilings do not build up.
        nlohmann::ordered_json spoilt = whole;
        if (c.value.is_null())
            spoilt.erase(c.key);
        else
            spoilt[c.key] = c.value;
        EXPECT_EQ(errorOf(weatherLocationFromJSON(spoilt)), (DecodingError{c.problem, c.key}))
            << c.key << " " << c.value.dump();
    }
    // A document that is not an object fails with an empty key.
    EXPECT_EQ(errorOf(weatherLocationFromJSON(parsed("[]"))),
              (DecodingError{DecodingProblem::notAnObject, ""}));
}

// Every whole altitude from -9000 to 9000 survives writing settings to JSON and reading them back.
// The list is flushed when it reaches maximumLocations and after the last altitude, so no written
// list exceeds that size.
TEST(WeatherLocation, EveryAltitudeRoundTripsThroughTheStoredSettings) {
    WeatherSettings settings;
    for (int altitude = -9000; altitude <= 9000; ++altitude) {
        const WeatherLocation place(UUID::random(), "Peak", "Range", std::nullopt, 27.98791, 86.92529,
                                    altitude, "Asia/Kathmandu", Origin::city);
        // The constructor has already dropped anything that would round to ±9000, so every kept
        // altitude is under 9000 in magnitude.
        ASSERT_TRUE(!place.altitude() || std::abs(*place.altitude()) < 9000) << altitude;
        settings.locations.push_back(place);
        if (settings.locations.size() == WeatherSettings::maximumLocations || altitude == 9000) {
            const auto read = weatherSettingsFromJSON(toJSON(settings));
            ASSERT_TRUE(read.has_value());
            // Reading normalises the values again, so this equality shows that normalising an
            // already normalised place changes nothing (8990 stays 8990).
            ASSERT_EQ(read->locations, settings.locations) << "up to " << altitude;
            settings.locations.clear();
        }
    }
}

}  // namespace weather_location_tests
}  // namespace varnel
