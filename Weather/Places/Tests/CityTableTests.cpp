/*
 * Checks the city table that the build compresses with LZFSE and the CityIndex loaded from it.
 * With VARNEL_CITY_TABLE defined, the tests read both the compressed table and the plain text it
 * was made from (VARNEL_CITY_TABLE_TEXT). They check decoding against that text and against a
 * reference decoder, the index's name search and nearest-city lookup against a plain haversine
 * scan, and its time zones against a polygon lookup run under node. Without the macro only a
 * skipped placeholder stays.
 */
#include <gtest/gtest.h>

#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/LZFSE.h"
#include "Weather/Places/CityIndex.h"
#include "Weather/Places/CityTableLength.h"

#ifdef VARNEL_CITY_TABLE
#include "Foundation/Tests/Support/ReferenceLZFSE.h"
#endif

namespace varnel {
namespace city_table_tests {

#ifdef VARNEL_CITY_TABLE

// Reads the whole file; a file that cannot be opened gives an empty vector, which the assertions
// below catch.
std::vector<std::uint8_t> fileBytes(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// The shipped table decodes in one step, with the generated length, to the text the build wrote,
// byte for byte as the reference decoder gives it.
TEST(CityTable, DecodesInOneStepToTheTextTheBuildWrote) {
    const std::vector<std::uint8_t> stream = fileBytes(VARNEL_CITY_TABLE);
    const std::vector<std::uint8_t> bytes = fileBytes(VARNEL_CITY_TABLE_TEXT);
    const std::string text(bytes.begin(), bytes.end());
    ASSERT_FALSE(stream.empty());
    ASSERT_EQ(text.size(), cityTableDecodedLength);
    // A stream must begin with the four-byte block magic the test expects, so a table stored under
    // another format fails here first.
    EXPECT_EQ(std::string(stream.begin(), stream.begin() + 4), "bvx2");

    // Decoding with the generated length must give the text in one step.
    const auto decoded = lzfse::decodeKnownLength(stream, cityTableDecodedLength);
    ASSERT_TRUE(decoded.has_value()) << toString(decoded.error());
    EXPECT_TRUE(*decoded == text);

    // One byte of spare room lets a reference output longer than the text show up as a size
    // mismatch rather than being cut to fit; the buffer is then shrunk to the count the decoder
    // returns.
    std::vector<std::uint8_t> reference(text.size() + 1);
    reference.resize(
        varnel_reference_decode(reference.data(), reference.size(), stream.data(), stream.size()));
    EXPECT_TRUE(reference == bytes);

    // A length one byte short is reported as longerThanExpected rather than as truncated output.
    EXPECT_EQ(lzfse::decodeKnownLength(stream, cityTableDecodedLength - 1).error(),
              LZFSEError::longerThanExpected);
    // The decoder that grows its buffer, given no length, must reach the same text.
    const auto general = lzfse::decodeGrowing(stream);
    ASSERT_TRUE(general.has_value());
    EXPECT_TRUE(*general == text);
}

// The index on the shipped table: the city everyone looks for first, a name found by its folded
// key with its region's name, and the nearest city of a point in Madrid.
TEST(CityTable, IndexFindsCitiesByNameAndByPoint) {
    // The "en" locale makes region names come out in English, as the Köln case below expects.
    const std::shared_ptr<const CityIndex> index = CityIndex::load(VARNEL_CITY_TABLE, "en");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->byteCount(), cityTableDecodedLength);
    // The city lines end before the last byte of the table, so other data follows them.
    EXPECT_LT(index->citiesEnd(), index->byteCount());

    // With a limit of 6 the search fills all 6 slots, and the capital of Spain ranks first.
    const std::vector<CityMatch> madrid = index->search("madrid", 6);
    ASSERT_FALSE(madrid.empty());
    EXPECT_EQ(madrid[0].name, "Madrid");
    EXPECT_EQ(madrid[0].countryCode, "ES");
    EXPECT_EQ(madrid[0].region, "Madrid");
    EXPECT_EQ(madrid[0].timeZoneID, "Europe/Madrid");
    EXPECT_EQ(madrid.size(), 6u);

    // An upper-case query with Ö must fold to the same key as the stored "Köln".
    const std::vector<CityMatch> koln = index->search("K\u00d6LN", 6);
    ASSERT_FALSE(koln.empty());
    EXPECT_EQ(koln[0].name, "K\u00f6ln");
    EXPECT_EQ(koln[0].countryCode, "DE");
    EXPECT_EQ(koln[0].region, "North Rhine-Westphalia");

    const std::optional<CityIndex::Nearest> nearest = index->nearest(40.4165, -3.7026);
    ASSERT_TRUE(nearest);
    EXPECT_EQ(nearest->city.name, "Madrid");
    EXPECT_EQ(nearest->city.countryCode, "ES");
    EXPECT_LT(nearest->kilometres, 0.1);
    EXPECT_EQ(index->timeZoneID(40.4165, -3.7026), "Europe/Madrid");
    // The middle of the Pacific is more than 1000 km from any city: the nautical zone.
    EXPECT_EQ(index->timeZoneID(-40, -130), "Etc/GMT+9");
}

// The nearest city of points all over the globe (poles, the date line, open sea) against a plain
// scan of every city line with the haversine formula: the same line and distance.
TEST(CityTable, NearestAgreesWithAPlainScan) {
    const std::shared_ptr<const CityIndex> index = CityIndex::load(VARNEL_CITY_TABLE, "en");
    ASSERT_NE(index, nullptr);
    struct City {
        std::string name;
        double latitude;
        double longitude;
    };
    std::vector<City> cities;
    std::ifstream text(VARNEL_CITY_TABLE_TEXT);
    // Only the city section is read: the loop stops at the first empty line. Fields are
    // tab-separated, field 0 is the name up to any '|', and fields 4 and 5 hold latitude and
    // longitude; lines with fewer than 9 fields are skipped.
    for (std::string line; std::getline(text, line) && !line.empty();) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string field; std::getline(fields, field, '\t');)
            parts.push_back(field);
        if (parts.size() >= 9)
            cities.push_back(
                City{parts[0].substr(0, parts[0].find('|')), std::stod(parts[4]), std::stod(parts[5])});
    }
    // The points include both poles, both sides of the date line, open ocean and a point a hair
    // off (0, 0), where wrapping and cosine terms are most likely to go astray.
    const std::pair<double, double> points[] = {
        {40.4165, -3.7026}, {90, 0},        {-90, 0},      {-89.9, 170},  {0, 180},        {0, -180},
        {65.5, -179.9},     {-40, -130},    {51.5, -0.12}, {-33.9, 18.4}, {35.68, 139.69}, {71, 25},
        {-54.8, -68.3},     {27.99, 86.93}, {10, 10},      {-10, 100},    {45, -30},       {1e-9, -1e-9},
    };
    for (const auto& [latitude, longitude] : points) {
        // Degrees to radians, that is π/180.
        constexpr double k = 0.017453292519943295;
        double best = 0;
        const City* nearest = nullptr;
        for (const City& city : cities) {
            const double a = std::sin((city.latitude - latitude) * k / 2);
            const double b = std::sin((city.longitude - longitude) * k / 2);
            const double h = a * a + std::cos(latitude * k) * std::cos(city.latitude * k) * b * b;
            // 12742 km is twice a mean Earth radius of 6371 km; the min keeps rounding from
            // pushing the asin argument above 1.
            const double distance = 12742 * std::asin(std::min(std::sqrt(h), 1.0));
            // The strict < keeps the earlier line when two cities lie at equal distance, so the
            // index must break ties the same way.
            if (nearest == nullptr || distance < best) {
                best = distance;
                nearest = &city;
            }
        }
        const std::optional<CityIndex::Nearest> found = index->nearest(latitude, longitude);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->city.name, nearest->name) << latitude << " " << longitude;
        EXPECT_EQ(found->city.latitude, nearest->latitude) << latitude << " " << longitude;
        EXPECT_EQ(found->city.longitude, nearest->longitude) << latitude << " " << longitude;
        // The distance is compared exactly, so the index must compute it with this same formula
        // and order of operations.
        EXPECT_EQ(found->kilometres, best) << latitude << " " << longitude;
    }
}

// A zone in ICU's canonical form, so that links ("Asia/Calcutta", "Asia/Kolkata") compare equal.
std::string canonicalZone(const std::string& id) {
    icu::UnicodeString canonical;
    UErrorCode status = U_ZERO_ERROR;
    icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(id), canonical, status);
    if (U_FAILURE(status)) return id;
    std::string out;
    canonical.toUTF8String(out);
    return out;
}

// The zones of points near 150 cities of the table (every n-th line, moved 1 to 5 km in turning
// directions) against an independent lookup in zone polygons (@photostructure/tz-lookup, under
// node): at least 95 % agree; the others are listed.
TEST(CityTable, ZonesOfPointsAgreeWithZonePolygons) {
    // The repository root lies four directories above the fixtures folder.
    const std::filesystem::path root =
        std::filesystem::path(VARNEL_FIXTURES).parent_path().parent_path().parent_path().parent_path();
    const std::filesystem::path package =
        root / ".deps" / "tz-lookup" / "node_modules" / "@photostructure" / "tz-lookup";
    const std::filesystem::path script =
        root / "Weather" / "Places" / "Tests" / "Support" / "tz_lookup_points.js";
    // The test skips rather than fails when node or the lookup package is not installed.
    if (::access("/usr/bin/node", X_OK) != 0 || !std::filesystem::exists(package / "package.json"))
        GTEST_SKIP() << "needs node and @photostructure/tz-lookup (scripts/setup installs it)";

    const std::shared_ptr<const CityIndex> index = CityIndex::load(VARNEL_CITY_TABLE, "en");
    ASSERT_NE(index, nullptr);
    std::vector<std::pair<double, double>> cities;
    std::ifstream text(VARNEL_CITY_TABLE_TEXT);
    for (std::string line; std::getline(text, line) && !line.empty();) {
        std::istringstream fields(line);
        std::string field;
        std::vector<std::string> parts;
        while (std::getline(fields, field, '\t'))
            parts.push_back(field);
        if (parts.size() >= 6) cities.emplace_back(std::stod(parts[4]), std::stod(parts[5]));
    }
    // Each point is a full scan of the table, slow under the sanitizers: 150 keep the check under
    // half a minute there.
    constexpr std::size_t pointCount = 150;
    // With fewer than 150 cities the sampling step below would be zero.
    ASSERT_GE(cities.size(), pointCount);

    // The folder is named after the process id, so test runs going on at the same time do not
    // share files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("varnel-zones-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::pair<double, double>> points;
    {
        std::ofstream out(folder / "points");
        // 17 significant digits let each double reach node and come back exactly.
        out.precision(17);
        for (std::size_t i = 0; i < pointCount; ++i) {
            const auto [latitude, longitude] = cities[i * (cities.size() / pointCount)];
            // Turning by the golden angle spreads the offsets around the compass instead of
            // bunching them in a few directions.
            const double bearing = static_cast<double>(i) * 2.399963229728653;  // the golden angle
            // The distance cycles through 1, 2, 3, 4 and 5 km.
            const double kilometres = static_cast<double>(i % 5 + 1);
            // 111.195 km per degree of latitude is 6371 × π / 180.
            const double north = kilometres / 111.195 * std::cos(bearing);
            // A degree of longitude shrinks with the cosine of the latitude; the floor of 0.01
            // keeps the divisor from reaching zero near the poles.
            const double east = kilometres /
                                (111.195 * std::max(std::cos(latitude * 0.017453292519943295), 0.01)) *
                                std::sin(bearing);
            // Latitude is clamped to the poles, and remainder wraps longitude into [-180, 180], so
            // 181 becomes -179.
            points.emplace_back(std::clamp(latitude + north, -90.0, 90.0),
                                std::remainder(longitude + east, 360.0));
            out << points.back().first << " " << points.back().second << "\n";
        }
    }
    // The script reads the points file on stdin and writes one zone per line, in the same order,
    // to the zones file.
    const std::string command = "/usr/bin/node " + script.string() + " " + package.string() + " <" +
                                (folder / "points").string() + " >" + (folder / "zones").string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream zones(folder / "zones");
    std::size_t agreed = 0;
    std::string others;
    for (const auto& [latitude, longitude] : points) {
        std::string expected;
        // A missing line means node gave fewer zones than there were points.
        ASSERT_TRUE(std::getline(zones, expected));
        const std::string ours = index->timeZoneID(latitude, longitude);
        if (canonicalZone(ours) == canonicalZone(expected))
            ++agreed;
        else
            others += "  " + std::to_string(latitude) + " " + std::to_string(longitude) + ": " + ours +
                      " (polygons " + expected + ")\n";
    }
    // The folder is removed before the final expectation, so a failure leaves no files behind.
    std::filesystem::remove_all(folder);
    std::printf("zones of %zu points: %zu agree with the zone polygons; the others:\n%s", pointCount, agreed,
                others.c_str());
    // 95 % of 150 is 142 in integer arithmetic (14250 / 100).
    EXPECT_GE(agreed, pointCount * 95 / 100) << others;
}

#else

// Has the same name as the first test, so a build without the table reports it as skipped instead
// of dropping it silently.
TEST(CityTable, DecodesInOneStepToTheTextTheBuildWrote) {
    GTEST_SKIP() << "no city table was built (scripts/setup installs its sources)";
}

#endif

}  // namespace city_table_tests
}  // namespace varnel
