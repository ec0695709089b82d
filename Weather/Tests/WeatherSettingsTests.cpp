/*
 * Tests `WeatherSettings`: defaults taken from the locale's region, exact string forms of the
 * provider and bar-format enums, and snapping of the refresh interval to fixed steps. The central
 * test reads the stored JSON form key by key, falling back to a default for each unreadable key,
 * and checks that writing and reading again gives the same settings. Further tests cover the place
 * cap in the initialiser, `primaryLocation` lookup, interval choices limited by each provider's
 * minimum, and hidden notices that are never stored. A Python script then reads the written files
 * independently.
 */
#include "Weather/WeatherSettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Foundation/JSONText.h"
#include "Foundation/LocaleSource.h"
#include "Weather/Service/WeatherProviderInfo.h"

namespace varnel {
namespace weather_settings_tests {

TEST(WeatherSettings, InitialSettingsAreOffWithTheRegionsUnits) {
    // The locale is process-wide, so it is saved, set to a US locale for `initial()` and restored
    // so other tests see what they expect.
    const std::string before = LocaleSource::current().name();
    LocaleSource::current().setLocale("en_US.UTF-8");
    const WeatherSettings settings = WeatherSettings::initial();
    LocaleSource::current().setLocale(before);

    EXPECT_FALSE(settings.isEnabled);
    EXPECT_EQ(settings.provider, WeatherProviderID::metNorway);
    EXPECT_TRUE(settings.locations.empty());
    EXPECT_FALSE(settings.primaryLocationID.has_value());
    EXPECT_EQ(settings.intervalMinutes, 60);
    EXPECT_EQ(settings.units, WeatherUnits::forRegion("US"));
    EXPECT_EQ(settings.barFormat, WeatherBarFormat::iconAndTemperature);
    EXPECT_TRUE(settings.hiddenNotices.empty());

    WeatherSettings hidden = settings;
    hidden.hiddenNotices.insert("notice");
    // Hidden notices take part in equality even though they are not written to the stored form.
    EXPECT_NE(hidden, settings);  // equality covers every field
}

// Every enum value must survive a round trip through its string. Parsing is exact: a capitalised
// provider name and an empty bar format are rejected.
TEST(WeatherSettings, RawValuesRoundTripExactly) {
    for (WeatherProviderID provider : allWeatherProviderIDs)
        EXPECT_EQ(weatherProviderIDFromString(toString(provider)), provider);
    for (WeatherBarFormat format : allWeatherBarFormats)
        EXPECT_EQ(weatherBarFormatFromString(toString(format)), format);
    EXPECT_EQ(toString(WeatherBarFormat::iconAndLabeled), "iconAndLabeled");
    EXPECT_EQ(weatherProviderIDFromString("MetNorway"), std::nullopt);
    EXPECT_EQ(weatherBarFormatFromString(""), std::nullopt);
}

TEST(WeatherSettings, IntervalSnapping) {
    // Minutes snap down to the largest of 15, 30, 60, 120 and 180 not above them; anything below
    // 15, including negatives, becomes 15. The 64-bit extremes check that snapping cannot
    // overflow.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 15},    {14, 15},   {15, 15},    {29, 15},  {30, 30},        {45, 30},
        {59, 30},   {60, 60},   {90, 60},    {119, 60}, {120, 120},      {150, 120},
        {179, 120}, {180, 180}, {1440, 180}, {-5, 15},  {INT64_MIN, 15}, {INT64_MAX, 180},
    };
    for (const auto& [minutes, snapped] : cases)
        EXPECT_EQ(WeatherSettings::snappedInterval(minutes), snapped) << minutes;
}

TEST(WeatherSettings, StoredFormFallsBackKeyByKey) {
    const std::string before = LocaleSource::current().name();
    LocaleSource::current().setLocale("en_US.UTF-8");
    const WeatherUnits region = WeatherUnits::forRegion("US");
    const auto read = [](const char* text) {
        return weatherSettingsFromJSON(nlohmann::ordered_json::parse(text));
    };

    // A well-formed object with one unknown key, which is ignored. The expected places show
    // several rules: coordinates and altitude are rounded (657 m to 660), a lower-case id matches
    // its upper-case form, and an unknown time zone becomes "UTC". A missing origin is read as
    // coordinates. The interval 45 snaps to 30.
    const auto full = read(R"({"isEnabled":true,"provider":"openMeteo","locations":[
        {"id":"6E1C5B2A-0000-4000-8000-0000000000AA","name":"Madrid","latitude":40.4168,"longitude":-3.7038,
         "timeZoneID":"Europe/Madrid","origin":"city","altitude":657},
        {"id":"6e1c5b2a-0000-4000-8000-0000000000bb","name":"Typed","latitude":1.26,"longitude":2.34,
         "timeZoneID":"Nowhere/Else"}],
        "primaryLocationID":"6e1c5b2a-0000-4000-8000-0000000000bb","intervalMinutes":45,"units":{"temperature":"celsius","speed":"knots",
        "pressure":"inchesOfMercury","distance":"miles"},"barFormat":"labeled","unknown":1})");
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->isEnabled);
    EXPECT_EQ(full->provider, WeatherProviderID::openMeteo);
    const WeatherLocation madrid(*UUID::fromString("6E1C5B2A-0000-4000-8000-0000000000AA"), "Madrid", "",
                                 std::nullopt, 40.42, -3.70, 660, "Europe/Madrid",
                                 WeatherLocation::Origin::city);
    const WeatherLocation typed(*UUID::fromString("6E1C5B2A-0000-4000-8000-0000000000BB"), "Typed", "",
                                std::nullopt, 1.3, 2.3, std::nullopt, "UTC",
                                WeatherLocation::Origin::coordinates);
    EXPECT_EQ(full->locations, (std::vector<WeatherLocation>{madrid, typed}));
    EXPECT_EQ(full->primaryLocationID, typed.id);
    EXPECT_EQ(full->intervalMinutes, 30);
    EXPECT_EQ(full->units,
              (WeatherUnits{WeatherUnits::Temperature::celsius, WeatherUnits::Speed::knots,
                            WeatherUnits::Pressure::inchesOfMercury, WeatherUnits::Distance::miles}));
    EXPECT_EQ(full->barFormat, WeatherBarFormat::labeled);
    // Written and read again: the same settings.
    EXPECT_EQ(weatherSettingsFromJSON(toJSON(*full)), full);
    // The written form spells ids in upper case, whatever case was read.
    EXPECT_EQ(toJSON(*full)["primaryLocationID"], "6E1C5B2A-0000-4000-8000-0000000000BB");

    // Each key here is unreadable: `isEnabled` is a number, not a boolean; the provider, one unit
    // and the bar format are unknown; the interval is missing; and the second place has no
    // latitude. Each key falls back on its own. A single unknown unit replaces the whole units
    // object with the region's units.
    const auto fallbacks = read(R"({"isEnabled":1,"provider":"other","locations":[
        {"id":"6E1C5B2A-0000-4000-8000-0000000000AA","name":"Madrid","latitude":40.4,"longitude":-3.7,
         "timeZoneID":"Europe/Madrid"},
        {"id":"6E1C5B2A-0000-4000-8000-0000000000BB","name":"No latitude","longitude":-3.7,"timeZoneID":"UTC"}],
        "primaryLocationID":"6E1C5B2A-0000-4000-8000-0000000000AA","units":{"temperature":"celsius","speed":"fast",
        "pressure":"hectopascals","distance":"miles"},"barFormat":"big"})");
    ASSERT_TRUE(fallbacks);
    EXPECT_FALSE(fallbacks->isEnabled);
    EXPECT_EQ(fallbacks->provider, WeatherProviderID::metNorway);
    // The main place id is kept even though its place was lost with the list.
    EXPECT_TRUE(fallbacks->locations.empty());  // one unreadable place empties the list
    EXPECT_EQ(fallbacks->primaryLocationID, madrid.id);
    EXPECT_EQ(fallbacks->intervalMinutes, 60);
    EXPECT_EQ(fallbacks->units, region);
    EXPECT_EQ(fallbacks->barFormat, WeatherBarFormat::iconAndTemperature);
    // An id that is not a UUID reads as absent rather than failing the read.
    EXPECT_FALSE(read(R"({"primaryLocationID":"madrid"})")->primaryLocationID.has_value());

    // Twelve places built from the writer's own form, to show the reader keeps only the first ten.
    std::string twelve = R"({"locations":[)";
    for (int index = 0; index < 12; ++index)
        twelve +=
            (index ? "," : "") +
            jsonText(toJSON(WeatherLocation(UUID::random(), "P" + std::to_string(index), "", std::nullopt, 0,
                                            0, std::nullopt, "UTC", WeatherLocation::Origin::coordinates)));
    twelve += "]}";
    EXPECT_EQ(read(twelve.c_str())->locations.size(), 10U);
    // A root that is not an object yields no settings at all, unlike bad keys, which only fall
    // back.
    EXPECT_FALSE(read("[]"));
    EXPECT_EQ(read("{}")->units, region);
    // An absent main place id is left out of the written form, not written as null.
    EXPECT_FALSE(toJSON(WeatherSettings{}).contains("primaryLocationID"));
    LocaleSource::current().setLocale(before);
}

WeatherLocation place(const std::string& name) {
    return WeatherLocation(UUID::random(), name, "", std::nullopt, 1, 2, std::nullopt, "UTC",
                           WeatherLocation::Origin::coordinates);
}

std::vector<WeatherLocation> places(int count) {
    std::vector<WeatherLocation> list;
    for (int index = 0; index < count; ++index)
        list.push_back(place("P" + std::to_string(index)));
    return list;
}

// The initialiser keeps the first ten places and snaps the interval (45 → 30). Every later
// assignment to `intervalMinutes` snaps too, while assigning `locations` stores all eleven places
// without a cut.
TEST(WeatherSettings, InitialiserCutsPlacesAndEveryAssignmentSnaps) {
    const std::vector<WeatherLocation> eleven = places(11);
    WeatherSettings settings(true, WeatherProviderID::openMeteo, eleven, eleven[3].id, 45,
                             WeatherUnits::metric(), WeatherBarFormat::icon);
    EXPECT_EQ(settings.locations, std::vector<WeatherLocation>(eleven.begin(), eleven.begin() + 10));
    EXPECT_EQ(settings.intervalMinutes, 30);
    EXPECT_EQ(settings.primaryLocationID, eleven[3].id);

    settings.intervalMinutes = 90;
    EXPECT_EQ(settings.intervalMinutes, 60);
    settings.intervalMinutes = -5;
    EXPECT_EQ(settings.intervalMinutes, 15);
    settings.intervalMinutes = 1440;
    EXPECT_EQ(settings.intervalMinutes, 180);
    // Assigning the places stores them as given.
    settings.locations = eleven;
    EXPECT_EQ(settings.locations.size(), 11U);
}

// `primaryLocation` points into `locations`. It gives null when the list is empty. It gives the
// first place when the id is unset or matches no place, and otherwise the matching place.
TEST(WeatherSettings, PrimaryLocation) {
    WeatherSettings settings;
    EXPECT_EQ(settings.primaryLocation(), nullptr);
    settings.primaryLocationID = UUID::random();
    EXPECT_EQ(settings.primaryLocation(), nullptr);  // no places at all
    settings.locations = places(3);
    EXPECT_EQ(settings.primaryLocation(), &settings.locations[0]);  // main place not in the list
    settings.primaryLocationID = settings.locations[2].id;
    EXPECT_EQ(settings.primaryLocation(), &settings.locations[2]);
    settings.primaryLocationID.reset();
    EXPECT_EQ(settings.primaryLocation(), &settings.locations[0]);

    // Places unreadable in the stored form: none, while the main place id is still read.
    const auto read = weatherSettingsFromJSON(nlohmann::ordered_json::parse(
        R"({"locations":[{"id":"6E1C5B2A-0000-4000-8000-0000000000BB","name":"No latitude","longitude":-3.7,
        "timeZoneID":"UTC"}],"primaryLocationID":"6E1C5B2A-0000-4000-8000-0000000000BB"})"));
    ASSERT_TRUE(read);
    // The id survives the read even though every place was lost, so the lookup must cope with an
    // id that names no place.
    EXPECT_TRUE(read->primaryLocationID.has_value());
    EXPECT_EQ(read->primaryLocation(), nullptr);
}

// A choice of minutes is kept when `minutes × 60` is at least the minimum in seconds. So 900 s
// keeps 15, 900.5 s drops it, exactly 10800 s keeps only 180, anything above keeps nothing, and a
// negative minimum keeps all. For every real provider the list must be non-empty and end at 180.
TEST(WeatherSettings, IntervalChoicesFollowTheProvidersMinimum) {
    using std::chrono::duration;
    using Choices = std::vector<std::int64_t>;
    const std::pair<double, Choices> cases[] = {
        {0, {15, 30, 60, 120, 180}},
        {900, {15, 30, 60, 120, 180}},
        {900.5, {30, 60, 120, 180}},
        {1800, {30, 60, 120, 180}},
        {10800, {180}},
        {10800.001, {}},
        {-60, {15, 30, 60, 120, 180}},
    };
    for (const auto& [seconds, choices] : cases)
        EXPECT_EQ(WeatherSettings::intervalChoicesFor(duration<double>(seconds)), choices) << seconds;
    for (const WeatherProviderID provider : allWeatherProviderIDs) {
        const Choices choices = WeatherSettings::intervalChoicesFor(provider);
        ASSERT_FALSE(choices.empty());
        EXPECT_GE(choices.front() * 60, info(provider).minimumInterval.count()) << toString(provider);
        EXPECT_EQ(choices.back(), 180);
    }
}

// Hidden notices are neither written nor read back, while other keys in the same stored object are
// still read.
TEST(WeatherSettings, HiddenNoticesAreNotStored) {
    WeatherSettings settings = WeatherSettings::initial();
    settings.hiddenNotices = {"a", "b"};
    const auto json = toJSON(settings);
    for (const auto& [key, value] : json.items())
        EXPECT_NE(key, "hiddenNotices");
    const auto read = weatherSettingsFromJSON(
        nlohmann::ordered_json::parse(R"({"hiddenNotices":["a"],"intervalMinutes":120})"));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->hiddenNotices.empty());
    EXPECT_EQ(read->intervalMinutes, 120);
}

TEST(WeatherSettings, StoredFormReadByAnIndependentReader) {
    // The test is skipped where no Python interpreter is installed at that path.
    if (std::system("test -x /usr/bin/python3") != 0) GTEST_SKIP() << "no /usr/bin/python3";
    std::vector<WeatherLocation> list = places(2);
    WeatherSettings settings(true, WeatherProviderID::metNorway, list, list[1].id, 120,
                             WeatherUnits::forRegion("GB"), WeatherBarFormat::iconAndLabeled);
    settings.hiddenNotices = {"notice"};
    WeatherSettings without = settings;
    without.primaryLocationID.reset();
    // A random UUID in the folder name keeps concurrent runs from sharing files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("weather-settings-" + UUID::random().text());
    std::filesystem::create_directories(folder);
    // Each stream is a temporary closed at the end of its statement, so the file is complete
    // before the script reads it.
    std::ofstream(folder / "with.json") << jsonText(toJSON(settings));
    std::ofstream(folder / "without.json") << jsonText(toJSON(without));
    // The script checks the exact key order and values in both files, including the GB region's
    // units, and checks that the main place id is an upper-case UUID equal to the second place's
    // id. It exits with 1 when anything differs.
    const std::string script = R"PY(
import json, re, sys
folder = sys.argv[1]
keys = ["isEnabled", "provider", "locations", "primaryLocationID", "intervalMinutes", "units", "barFormat"]
faults = []
for name, expected in (("with.json", keys), ("without.json", [k for k in keys if k != "primaryLocationID"])):
    with open(folder + "/" + name, encoding="utf-8") as f:
        value = json.load(f)
    if list(value) != expected: faults.append(name + " keys " + repr(list(value)))
    if value["isEnabled"] is not True or value["provider"] != "metNorway": faults.append(name + " head")
    if value["intervalMinutes"] != 120 or value["barFormat"] != "iconAndLabeled": faults.append(name + " tail")
    if value["units"] != {"temperature": "celsius", "speed": "milesPerHour", "pressure": "hectopascals",
                          "distance": "miles"}: faults.append(name + " units")
    if len(value["locations"]) != 2 or value["locations"][0]["name"] != "P0": faults.append(name + " places")
    if "primaryLocationID" in value and (
            not re.fullmatch(r"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}", value["primaryLocationID"])
            or value["primaryLocationID"] != value["locations"][1]["id"]):
        faults.append(name + " main place")
print("\n".join(faults))
sys.exit(1 if faults else 0)
)PY";
    std::ofstream(folder / "check.py") << script;
    const int status =
        std::system(("/usr/bin/python3 " + (folder / "check.py").string() + " " + folder.string()).c_str());
    // The folder is removed before the status is checked, so it is cleaned up whether the script
    // passed or failed.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(status, 0);
}

}  // namespace weather_settings_tests
}  // namespace varnel
