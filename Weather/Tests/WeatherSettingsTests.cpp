#include "Weather/WeatherSettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/JSONText.h"
#include "Foundation/LocaleSource.h"

namespace varnel {
namespace {

TEST(WeatherSettings, InitialSettingsAreOffWithTheRegionsUnits) {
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
    EXPECT_NE(hidden, settings);  // equality covers every field
}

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
    EXPECT_EQ(toJSON(*full)["primaryLocationID"], "6E1C5B2A-0000-4000-8000-0000000000BB");

    const auto fallbacks = read(R"({"isEnabled":1,"provider":"other","locations":[
        {"id":"6E1C5B2A-0000-4000-8000-0000000000AA","name":"Madrid","latitude":40.4,"longitude":-3.7,
         "timeZoneID":"Europe/Madrid"},
        {"id":"6E1C5B2A-0000-4000-8000-0000000000BB","name":"No latitude","longitude":-3.7,"timeZoneID":"UTC"}],
        "primaryLocationID":"6E1C5B2A-0000-4000-8000-0000000000AA","units":{"temperature":"celsius","speed":"fast",
        "pressure":"hectopascals","distance":"miles"},"barFormat":"big"})");
    ASSERT_TRUE(fallbacks);
    EXPECT_FALSE(fallbacks->isEnabled);
    EXPECT_EQ(fallbacks->provider, WeatherProviderID::metNorway);
    EXPECT_TRUE(fallbacks->locations.empty());  // one unreadable place empties the list
    EXPECT_EQ(fallbacks->primaryLocationID, madrid.id);
    EXPECT_EQ(fallbacks->intervalMinutes, 60);
    EXPECT_EQ(fallbacks->units, region);
    EXPECT_EQ(fallbacks->barFormat, WeatherBarFormat::iconAndTemperature);
    EXPECT_FALSE(read(R"({"primaryLocationID":"madrid"})")->primaryLocationID.has_value());

    std::string twelve = R"({"locations":[)";
    for (int index = 0; index < 12; ++index)
        twelve +=
            (index ? "," : "") +
            jsonText(toJSON(WeatherLocation(UUID::random(), "P" + std::to_string(index), "", std::nullopt, 0,
                                            0, std::nullopt, "UTC", WeatherLocation::Origin::coordinates)));
    twelve += "]}";
    EXPECT_EQ(read(twelve.c_str())->locations.size(), 10U);
    EXPECT_FALSE(read("[]"));
    EXPECT_EQ(read("{}")->units, region);
    EXPECT_FALSE(toJSON(WeatherSettings{}).contains("primaryLocationID"));
    LocaleSource::current().setLocale(before);
}

}  // namespace
}  // namespace varnel
