/*
 * Checks how WeatherUnits picks a set of units from a region code and from the process locale, and
 * that each unit enum's text form is its case name, read back only on an exact match. The locale
 * cases change the shared locale through LocaleSource one after another and end with it set to
 * "C".
 */
#include "Weather/WeatherUnits.h"

#include <gtest/gtest.h>

#include "Foundation/LocaleSource.h"

namespace varnel {
namespace weather_units_tests {

using Units = WeatherUnits;

TEST(WeatherUnits, RegionPicksImperialTheBritishMixOrMetric) {
    // The imperial set goes to the eight region codes below; the British set differs from it only
    // in Celsius and hectopascals.
    const Units imperial{Units::Temperature::fahrenheit, Units::Speed::milesPerHour,
                         Units::Pressure::inchesOfMercury, Units::Distance::miles};
    const Units british{Units::Temperature::celsius, Units::Speed::milesPerHour,
                        Units::Pressure::hectopascals, Units::Distance::miles};
    for (const char* region : {"US", "LR", "MM", "PR", "KY", "BS", "BZ", "PW"}) {
        EXPECT_EQ(Units::forRegion(region), imperial) << region;
    }
    EXPECT_EQ(Units::forRegion("GB"), british);
    // Any other code, here DE, gets the metric set, and so does a missing region.
    EXPECT_EQ(Units::forRegion("DE"), Units::metric());
    EXPECT_EQ(Units::forRegion("us"), Units::metric());  // exact match only
    EXPECT_EQ(Units::forRegion(std::nullopt), Units::metric());

    LocaleSource::current().setLocale("en_US.UTF-8");
    EXPECT_EQ(Units::forCurrentRegion(), imperial);
    LocaleSource::current().setLocale("en_GB.UTF-8");
    EXPECT_EQ(Units::forCurrentRegion(), british);
    LocaleSource::current().setLocale("C");
    EXPECT_EQ(Units::forCurrentRegion(), Units::metric());
}

TEST(WeatherUnits, TextFormsAreTheCaseNamesMatchedExactly) {
    // Every case of each unit enum must come back unchanged after a trip through its text form.
    for (auto unit : allWeatherSpeedUnits)
        EXPECT_EQ(weatherSpeedUnitFromString(toString(unit)), unit);
    for (auto unit : allWeatherPressureUnits)
        EXPECT_EQ(weatherPressureUnitFromString(toString(unit)), unit);
    for (auto unit : allWeatherDistanceUnits)
        EXPECT_EQ(weatherDistanceUnitFromString(toString(unit)), unit);
    for (auto unit : allWeatherTemperatureUnits)
        EXPECT_EQ(weatherTemperatureUnitFromString(toString(unit)), unit);
    EXPECT_EQ(toString(Units::Speed::kilometresPerHour), "kilometresPerHour");
    EXPECT_EQ(toString(Units::Pressure::millimetresOfMercury), "millimetresOfMercury");
    // Parsing is case-sensitive and takes no near spelling, so a capitalised form or a singular
    // form gives none.
    EXPECT_EQ(weatherSpeedUnitFromString("Knots"), std::nullopt);
    EXPECT_EQ(weatherDistanceUnitFromString("mile"), std::nullopt);
}

}  // namespace weather_units_tests
}  // namespace varnel
