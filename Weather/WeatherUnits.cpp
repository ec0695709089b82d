/*
 * Picks display units from a region code through a fixed lookup, and takes that code from the
 * current locale for the everyday case.
 */
#include "Weather/WeatherUnits.h"

#include <algorithm>
#include "Foundation/LocaleSource.h"

namespace varnel {

namespace {

constexpr std::array<std::string_view, 8> fahrenheitRegions{"US", "LR", "MM", "PR", "KY", "BS", "BZ", "PW"};

}  // namespace

WeatherUnits WeatherUnits::forRegion(std::optional<std::string_view> region) noexcept {
    if (!region) return metric();
    // A linear, case-sensitive comparison, checked before the GB case, so "us" falls through to
    // metric.
    if (std::ranges::find(fahrenheitRegions, *region) != fahrenheitRegions.end()) {
        return {Temperature::fahrenheit, Speed::milesPerHour, Pressure::inchesOfMercury, Distance::miles};
    }
    if (*region == "GB") {
        return {Temperature::celsius, Speed::milesPerHour, Pressure::hectopascals, Distance::miles};
    }
    return metric();
}

WeatherUnits WeatherUnits::forCurrentRegion() {
    const std::optional<std::string> region = LocaleSource::current().regionCode();
    // A locale with no region code takes the nullopt path and gets metric().
    return region ? forRegion(std::string_view(*region)) : forRegion(std::nullopt);
}

}  // namespace varnel
