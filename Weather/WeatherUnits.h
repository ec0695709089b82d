#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The units in which the interface shows the weather's temperatures, speeds, pressures and
/// distances. Converting values into them is the interface's formatting; this is only the
/// choice. Each enumeration's text form is its case name, matched exactly.
struct WeatherUnits {
    enum class Temperature : std::uint8_t { celsius, fahrenheit };
    enum class Speed : std::uint8_t { kilometresPerHour, metresPerSecond, milesPerHour, knots };
    enum class Pressure : std::uint8_t { hectopascals, millimetresOfMercury, inchesOfMercury };
    enum class Distance : std::uint8_t { kilometres, miles };

    Temperature temperature = Temperature::celsius;
    Speed speed = Speed::kilometresPerHour;
    Pressure pressure = Pressure::hectopascals;
    Distance distance = Distance::kilometres;

    friend bool operator==(const WeatherUnits&, const WeatherUnits&) = default;

    /// Celsius, kilometres per hour, hectopascals, kilometres.
    static constexpr WeatherUnits metric() noexcept { return {}; }

    /// The units of a region code, compared exactly: the Fahrenheit regions (US, LR, MM, PR, KY,
    /// BS, BZ, PW) get Fahrenheit, miles per hour, inches of mercury and miles; "GB" gets Celsius,
    /// miles per hour, hectopascals and miles; any other region, or none, gets metric().
    static WeatherUnits forRegion(std::optional<std::string_view> region) noexcept;

    /// forRegion of the current locale's region (LocaleSource), read at each call.
    static WeatherUnits forCurrentRegion();
};

inline constexpr std::array<WeatherUnits::Temperature, 2> allWeatherTemperatureUnits{
    WeatherUnits::Temperature::celsius, WeatherUnits::Temperature::fahrenheit};
inline constexpr std::array<WeatherUnits::Speed, 4> allWeatherSpeedUnits{
    WeatherUnits::Speed::kilometresPerHour, WeatherUnits::Speed::metresPerSecond,
    WeatherUnits::Speed::milesPerHour, WeatherUnits::Speed::knots};
inline constexpr std::array<WeatherUnits::Pressure, 3> allWeatherPressureUnits{
    WeatherUnits::Pressure::hectopascals, WeatherUnits::Pressure::millimetresOfMercury,
    WeatherUnits::Pressure::inchesOfMercury};
inline constexpr std::array<WeatherUnits::Distance, 2> allWeatherDistanceUnits{
    WeatherUnits::Distance::kilometres, WeatherUnits::Distance::miles};

constexpr std::string_view toString(WeatherUnits::Temperature unit) noexcept {
    return unit == WeatherUnits::Temperature::celsius ? "celsius" : "fahrenheit";
}

constexpr std::string_view toString(WeatherUnits::Speed unit) noexcept {
    switch (unit) {
        case WeatherUnits::Speed::kilometresPerHour:
            return "kilometresPerHour";
        case WeatherUnits::Speed::metresPerSecond:
            return "metresPerSecond";
        case WeatherUnits::Speed::milesPerHour:
            return "milesPerHour";
        case WeatherUnits::Speed::knots:
            return "knots";
    }
    return {};
}

constexpr std::string_view toString(WeatherUnits::Pressure unit) noexcept {
    switch (unit) {
        case WeatherUnits::Pressure::hectopascals:
            return "hectopascals";
        case WeatherUnits::Pressure::millimetresOfMercury:
            return "millimetresOfMercury";
        case WeatherUnits::Pressure::inchesOfMercury:
            return "inchesOfMercury";
    }
    return {};
}

constexpr std::string_view toString(WeatherUnits::Distance unit) noexcept {
    return unit == WeatherUnits::Distance::kilometres ? "kilometres" : "miles";
}

constexpr std::optional<WeatherUnits::Temperature> weatherTemperatureUnitFromString(std::string_view text) {
    return caseFromRawText(text, allWeatherTemperatureUnits);
}
constexpr std::optional<WeatherUnits::Speed> weatherSpeedUnitFromString(std::string_view text) {
    return caseFromRawText(text, allWeatherSpeedUnits);
}
constexpr std::optional<WeatherUnits::Pressure> weatherPressureUnitFromString(std::string_view text) {
    return caseFromRawText(text, allWeatherPressureUnits);
}
constexpr std::optional<WeatherUnits::Distance> weatherDistanceUnitFromString(std::string_view text) {
    return caseFromRawText(text, allWeatherDistanceUnits);
}

}  // namespace varnel
