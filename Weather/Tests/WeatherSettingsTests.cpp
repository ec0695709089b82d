#include "Weather/WeatherSettings.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace varnel
