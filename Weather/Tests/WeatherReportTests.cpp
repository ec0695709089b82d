/*
 * Checks the weather report model: weather conditions and precipitation kinds with their raw names
 * and titles, JSON reading and writing of reports and places against golden fixture files, strict
 * reading that reports an exact problem with a dotted key path, equality over every field, and the
 * leaving out of absent optional keys. The fixtures come from the folder named by VARNEL_FIXTURES.
 * Some tests are skipped when the system's zone data or Python is missing. One test loads a
 * Spanish catalog into the shared text catalog and then loads the English one again, so later
 * tests see English titles.
 */
#include "Weather/WeatherReport.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include "Foundation/JSONText.h"
#include "Foundation/TextCatalog.h"
#include "Weather/WeatherLocation.h"

namespace varnel {
namespace weather_report_tests {

using namespace std::chrono;
using Json = nlohmann::ordered_json;

const std::filesystem::path fixtures = VARNEL_FIXTURES;

// Parsing throws if the fixture is missing or is not JSON, which fails the test.
Json fixture(const char* name) {
    std::ifstream file(fixtures / name);
    return Json::parse(file);
}

template <class T>
std::optional<DecodingError> errorOf(const std::expected<T, DecodingError>& read) {
    if (read) return std::nullopt;
    return read.error();
}

// Raw names are the camel-case case names. Titles may differ from those names (cloudy is
// "Overcast", unknown is "No data"), and several conditions share a precipitation kind, such as
// freezingRain with rain.
TEST(WeatherCondition, TitlesAndPrecipitationKinds) {
    struct Row {
        WeatherCondition condition;
        const char* raw;
        const char* title;
        std::optional<PrecipitationKind> precipitation;
    };
    using C = WeatherCondition;
    using P = PrecipitationKind;
    const std::vector<Row> table{
        {C::clear, "clear", "Clear", std::nullopt},
        {C::mostlyClear, "mostlyClear", "Mostly clear", std::nullopt},
        {C::partlyCloudy, "partlyCloudy", "Partly cloudy", std::nullopt},
        {C::mostlyCloudy, "mostlyCloudy", "Mostly cloudy", std::nullopt},
        {C::cloudy, "cloudy", "Overcast", std::nullopt},
        {C::fog, "fog", "Fog", std::nullopt},
        {C::drizzle, "drizzle", "Drizzle", P::drizzle},
        {C::lightRain, "lightRain", "Light rain", P::rain},
        {C::rain, "rain", "Rain", P::rain},
        {C::heavyRain, "heavyRain", "Heavy rain", P::rain},
        {C::showers, "showers", "Showers", P::showers},
        {C::freezingRain, "freezingRain", "Freezing rain", P::rain},
        {C::sleet, "sleet", "Sleet", P::sleet},
        {C::lightSnow, "lightSnow", "Light snow", P::snow},
        {C::snow, "snow", "Snow", P::snow},
        {C::heavySnow, "heavySnow", "Heavy snow", P::snow},
        {C::snowShowers, "snowShowers", "Snow showers", P::snowShowers},
        {C::thunderstorm, "thunderstorm", "Thunderstorm", P::thunderstorm},
        {C::hail, "hail", "Hail", P::hail},
        {C::unknown, "unknown", "No data", std::nullopt},
    };
    // A condition added to allWeatherConditions fails this check until the table gets a row for
    // it.
    ASSERT_EQ(table.size(), allWeatherConditions.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Row& row = table[i];
        // The table follows the order of allWeatherConditions, so that order is checked as well.
        EXPECT_EQ(allWeatherConditions[i], row.condition);
        EXPECT_EQ(toString(row.condition), row.raw);
        EXPECT_EQ(weatherConditionFromString(row.raw), row.condition);
        EXPECT_EQ(title(row.condition), row.title);
        EXPECT_EQ(precipitation(row.condition), row.precipitation) << row.raw;
    }
    // Another letter case, or a title, names no condition.
    for (const char* text : {"Cloudy", "CLEAR", "Overcast", "No data", "", "partly_cloudy"})
        EXPECT_FALSE(weatherConditionFromString(text).has_value()) << text;
    for (PrecipitationKind kind : allPrecipitationKinds)
        EXPECT_EQ(precipitationKindFromString(toString(kind)), kind);
    // Precipitation kinds, like conditions, are read with exact letter case.
    EXPECT_FALSE(precipitationKindFromString("Rain").has_value());
}

TEST(WeatherCondition, TitlesFollowTheLoadedLanguage) {
    TextCatalog& catalog = TextCatalog::shared();
    // A catalog with a single entry: a translated title changes, and the others fall back to their
    // English text.
    ASSERT_TRUE(catalog.loadDocument(R"({"Overcast": "Cubierto"})", "es").has_value());
    EXPECT_EQ(title(WeatherCondition::cloudy), "Cubierto");
    EXPECT_EQ(title(WeatherCondition::fog), "Fog");
    // Loading English again matters because the catalog is shared by later tests.
    ASSERT_TRUE(catalog.load(fixtures, "en").has_value());
}

TEST(WeatherReport, GoldenDocumentsReadAndWriteBackUnchanged) {
    for (const char* name : {"report-full.json", "report-minimal.json"}) {
        const Json golden = fixture(name);
        const auto report = weatherReportFromJSON(golden);
        ASSERT_TRUE(report.has_value()) << name;
        // A failure prints the written form indented by two spaces, so it can be compared with the
        // fixture.
        EXPECT_EQ(toJSON(*report), golden) << name << "\n" << jsonText(toJSON(*report), 2);
        EXPECT_EQ(weatherReportFromJSON(Json::parse(jsonText(toJSON(*report)))), report) << name;
        // The text written directly is the same object and reads back to the same report.
        EXPECT_EQ(Json::parse(weatherReportText(*report)), golden) << name;
        EXPECT_EQ(weatherReportFromJSON(Json::parse(weatherReportText(*report))), report) << name;
    }
    const auto full = *weatherReportFromJSON(fixture("report-full.json"));
    EXPECT_EQ(full.locationID.text(), "6E1C5B2A-0000-4000-8000-0000000000AA");
    EXPECT_EQ(full.fetchedAt, Date(sys_days{2024y / June / 21} + 12h));
    // validUntil carries 500 ms, so fractions of a second survive reading.
    EXPECT_EQ(full.validUntil, Date(sys_days{2024y / June / 21} + 14h + 500ms));
    EXPECT_EQ(full.current.windDirection, 225);
    EXPECT_EQ(full.steps[0].hours, 6);
    EXPECT_EQ(full.steps[0].condition, WeatherCondition::freezingRain);
    EXPECT_EQ(full.daily[0].coveredFrom, Date(sys_days{2024y / June / 21} + 8h));
    // In the minimal fixture, optional values that are left out read as absent.
    const auto minimal = *weatherReportFromJSON(fixture("report-minimal.json"));
    EXPECT_EQ(minimal.provider, WeatherProviderID::openMeteoServer);
    EXPECT_FALSE(minimal.current.apparentTemperature.has_value());
    EXPECT_FALSE(minimal.daily[0].pastHigh.has_value());
    EXPECT_FALSE(minimal.steps[0].temperature.has_value());
}

TEST(WeatherReport, GoldenPlacesReadAndWriteBackUnchanged) {
    // Without the system's zone data, every zone would read as UTC and the written place would
    // differ from the golden one.
    if (!std::filesystem::is_directory("/usr/share/zoneinfo")) GTEST_SKIP() << "no tzdata";
    for (const char* name : {"location-city.json", "location-coordinates.json"}) {
        const Json golden = fixture(name);
        const auto place = weatherLocationFromJSON(golden);
        ASSERT_TRUE(place.has_value()) << name;
        EXPECT_EQ(toJSON(*place), golden) << name;
    }
}

// The documents written from the golden ones, checked by Python's own json module against the key
// tables: key sets and order, no null, the upper-case identifier and the instant of 2024-06-21 noon.
TEST(WeatherReport, WrittenDocumentsPassAnIndependentReading) {
    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    if (!std::filesystem::is_directory("/usr/share/zoneinfo")) GTEST_SKIP() << "no tzdata";
    // mkdtemp replaces the trailing XXXXXX in place, so the string must be a writable buffer and
    // afterwards holds the created name.
    std::string folderName = (std::filesystem::temp_directory_path() / "varnel-stored-forms-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folderName.data()), nullptr);
    const std::filesystem::path folder = folderName;
    const auto write = [&](const char* name, const Json& json) {
        std::ofstream(folder / name) << jsonText(json, 2);
    };
    for (const char* name : {"report-full.json", "report-minimal.json"})
        write(name, Json::parse(weatherReportText(*weatherReportFromJSON(fixture(name)))));
    for (const char* name : {"location-city.json", "location-coordinates.json"})
        write(name, toJSON(*weatherLocationFromJSON(fixture(name))));
    const auto script = fixtures.parent_path() / "Support" / "stored_forms.py";
    // The paths are quoted for the shell because std::system runs the command through it.
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + folder.string() + "'";
    // A status of 0 means the script accepted every document.
    EXPECT_EQ(std::system(command.c_str()), 0);
    // The EXPECT above does not return early, so the folder is removed even when the script fails.
    std::filesystem::remove_all(folder);
}

// Each case spoils a copy of the full fixture and expects either a specific problem at a dotted
// path, with list positions as numbers, or no error at all. A lower-case identifier, a null
// optional value, a whole float for hours and unknown keys are all accepted. A null required
// value, a title or a differently cased condition, and a fraction or out-of-range number for hours
// are rejected.
TEST(WeatherReport, ReadingIsStrict) {
    const Json golden = fixture("report-full.json");
    struct Case {
        const char* what;
        void (*spoil)(Json&);
        std::optional<DecodingError> error;
    };
    using P = DecodingProblem;
    const std::vector<Case> cases{
        {"no locationID", [](Json& j) { j.erase("locationID"); },
         DecodingError{P::missingValue, "locationID"}},
        {"locationID in lower case",
         [](Json& j) { j["locationID"] = "6e1c5b2a-0000-4000-8000-0000000000aa"; }, std::nullopt},
        {"locationID no UUID", [](Json& j) { j["locationID"] = "madrid"; },
         DecodingError{P::invalidValue, "locationID"}},
        {"unknown provider", [](Json& j) { j["provider"] = "MetNorway"; },
         DecodingError{P::unknownCase, "provider"}},
        {"fetchedAt as text", [](Json& j) { j["fetchedAt"] = "740664000"; },
         DecodingError{P::wrongType, "fetchedAt"}},
        {"validUntil beyond the calendar", [](Json& j) { j["validUntil"] = 1e300; },
         DecodingError{P::invalidValue, "validUntil"}},
        {"no current", [](Json& j) { j.erase("current"); }, DecodingError{P::missingValue, "current"}},
        {"steps not a list", [](Json& j) { j["steps"] = Json::object(); },
         DecodingError{P::wrongType, "steps"}},
        {"current without apparentTemperatureIsComputed",
         [](Json& j) { j["current"].erase("apparentTemperatureIsComputed"); },
         DecodingError{P::missingValue, "current.apparentTemperatureIsComputed"}},
        {"current optional null", [](Json& j) { j["current"]["dewPoint"] = nullptr; }, std::nullopt},
        {"current required null", [](Json& j) { j["current"]["temperature"] = nullptr; },
         DecodingError{P::missingValue, "current.temperature"}},
        {"condition in another letter case", [](Json& j) { j["hourly"][0]["condition"] = "Showers"; },
         DecodingError{P::unknownCase, "hourly.0.condition"}},
        {"condition named by its title", [](Json& j) { j["daily"][0]["condition"] = "Overcast"; },
         DecodingError{P::unknownCase, "daily.0.condition"}},
        {"hour flag as a number", [](Json& j) { j["hourly"][0]["isDaylight"] = 1; },
         DecodingError{P::wrongType, "hourly.0.isDaylight"}},
        {"optional number as text", [](Json& j) { j["hourly"][0]["uvIndex"] = "7"; },
         DecodingError{P::wrongType, "hourly.0.uvIndex"}},
        {"summary missing", [](Json& j) { j["daily"][0].erase("summary"); },
         DecodingError{P::missingValue, "daily.0.summary"}},
        {"coveredFrom as text", [](Json& j) { j["daily"][0]["coveredFrom"] = "soon"; },
         DecodingError{P::wrongType, "daily.0.coveredFrom"}},
        {"hours with a fraction", [](Json& j) { j["steps"][0]["hours"] = 2.5; },
         DecodingError{P::invalidValue, "steps.0.hours"}},
        {"hours as a whole float", [](Json& j) { j["steps"][0]["hours"] = 3.0; }, std::nullopt},
        {"hours beyond an int", [](Json& j) { j["steps"][0]["hours"] = 1e10; },
         DecodingError{P::invalidValue, "steps.0.hours"}},
        {"hours as text", [](Json& j) { j["steps"][0]["hours"] = "6"; },
         DecodingError{P::wrongType, "steps.0.hours"}},
        {"step without start", [](Json& j) { j["steps"][0].erase("start"); },
         DecodingError{P::missingValue, "steps.0.start"}},
        {"unknown keys",
         [](Json& j) {
             // Unknown keys are ignored both inside an element and at the top level.
             j["steps"][0]["dewPoint"] = 3;
             j["extra"] = true;
         },
         std::nullopt},
        {"one bad element among good ones",
         [](Json& j) {
             // A good copy goes to position 1 and the bad one to position 2, so the error path
             // names the bad element's position.
             Json bad = j["steps"][0];
             bad["condition"] = "drizzel";
             j["steps"].push_back(j["steps"][0]);
             j["steps"].push_back(bad);
         },
         DecodingError{P::unknownCase, "steps.2.condition"}},
        {"element not an object", [](Json& j) { j["daily"].push_back(5); },
         DecodingError{P::notAnObject, "daily.1"}},
    };
    for (const Case& c : cases) {
        Json spoilt = golden;
        c.spoil(spoilt);
        EXPECT_EQ(errorOf(weatherReportFromJSON(spoilt)), c.error) << c.what;
    }
    // A document that is not an object fails with an empty path.
    EXPECT_EQ(errorOf(weatherReportFromJSON(Json::array())), (DecodingError{P::notAnObject, ""}));
}

TEST(WeatherReport, EqualityComparesEveryField) {
    const WeatherReport report = *weatherReportFromJSON(fixture("report-full.json"));
    WeatherReport summary = report;
    // Even one trailing space in a summary breaks equality.
    summary.daily[0].summary += " ";
    WeatherReport covered = report;
    covered.daily[0].coveredFrom = std::nullopt;
    WeatherReport step = report;
    step.steps[0].humidity = std::nullopt;
    WeatherReport current = report;
    current.current.apparentTemperatureIsComputed = false;
    for (const WeatherReport& other : {summary, covered, step, current})
        EXPECT_NE(other, report);
    EXPECT_EQ(WeatherReport(report), report);
}

TEST(DailyForecast, AMadeDayHasNoMergeFieldsNorTheirKeys) {
    // The merge fields are not given here, so they take their default of absent.
    const DailyForecast day{Date(sys_days{2024y / June / 21}),
                            WeatherCondition::rain,
                            20,
                            10,
                            0.5,
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            "Rain.",
                            true};
    EXPECT_FALSE(day.coveredFrom.has_value());
    EXPECT_FALSE(day.pastHigh.has_value());
    EXPECT_FALSE(day.pastLow.has_value());
    // Absent optional values leave out their keys entirely instead of writing null.
    const Json json = toJSON(day);
    for (const char* key : {"coveredFrom", "pastHigh", "pastLow", "precipitationAmount"})
        EXPECT_FALSE(json.contains(key)) << key;
    EXPECT_EQ(json["precipitationProbability"], 0.5);
    // Reading the written day back gives an equal day, absent fields included.
    EXPECT_EQ(dailyForecastFromJSON(json), day);
}

TEST(WeatherReport, Freshness) {
    EXPECT_EQ(toString(WeatherReport::Freshness::fresh), "fresh");
    EXPECT_EQ(toString(WeatherReport::Freshness::expired), "expired");
    // 24 hourly entries and 7 days, the same shape the sample report has.
    EXPECT_EQ(WeatherReport::hourCount, 24U);
    EXPECT_EQ(WeatherReport::dayCount, 7U);
}

}  // namespace weather_report_tests
}  // namespace varnel
