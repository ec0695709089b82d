/*
 * Checks the temperature unit's string forms and titles, which region codes count as Fahrenheit
 * regions, and that the unit chosen for the current region follows the locale set on the shared
 * LocaleSource.
 */
#include "UI/Values/TemperatureUnit.h"

#include <gtest/gtest.h>

#include "Foundation/LocaleSource.h"

namespace varnel {
namespace temperature_unit_tests {

TEST(TemperatureUnit, RawValuesTitlesAndFahrenheitRegions) {
    EXPECT_EQ(toString(TemperatureUnit::celsius), "celsius");
    EXPECT_EQ(temperatureUnitFromString("fahrenheit"), TemperatureUnit::fahrenheit);
    EXPECT_EQ(temperatureUnitFromString("Celsius"), std::nullopt);
    EXPECT_EQ(title(TemperatureUnit::celsius), "Celsius (°C)");
    EXPECT_EQ(title(TemperatureUnit::fahrenheit), "Fahrenheit (°F)");

    for (const char* region : {"US", "LR", "MM", "PR", "KY", "BS", "BZ", "PW"}) {
        EXPECT_TRUE(isFahrenheitRegion(region)) << region;
    }
    // Matching is case-sensitive: lower-case "us" is rejected, and so is the empty string.
    for (const char* region : {"us", "GB", "CA", "DE", ""}) {
        EXPECT_FALSE(isFahrenheitRegion(region)) << region;
    }
    EXPECT_FALSE(isFahrenheitRegion(std::nullopt));

    // Changes the process-wide locale, so the region comes from the locale name: "en_LR.UTF-8"
    // gives LR and so fahrenheit.
    LocaleSource::current().setLocale("en_LR.UTF-8");
    EXPECT_EQ(temperatureUnitForCurrentRegion(), TemperatureUnit::fahrenheit);
    LocaleSource::current().setLocale("de_DE.UTF-8");
    EXPECT_EQ(temperatureUnitForCurrentRegion(), TemperatureUnit::celsius);
    LocaleSource::current().setLocale("C");  // formats as en_US, but has no region
    EXPECT_EQ(temperatureUnitForCurrentRegion(), TemperatureUnit::celsius);
}

}  // namespace temperature_unit_tests
}  // namespace varnel
