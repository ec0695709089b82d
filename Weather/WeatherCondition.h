#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/RawText.h"
#include "Weather/PrecipitationKind.h"

namespace varnel {

/// The sky and precipitation states of the forecast model, in declaration order (also the order of
/// allWeatherConditions). Stored by raw value, the case name.
enum class WeatherCondition : std::uint8_t {
    clear,
    mostlyClear,
    partlyCloudy,
    mostlyCloudy,
    cloudy,
    fog,
    drizzle,
    lightRain,
    rain,
    heavyRain,
    showers,
    freezingRain,
    sleet,
    lightSnow,
    snow,
    heavySnow,
    snowShowers,
    thunderstorm,
    hail,
    unknown,
};

inline constexpr std::array<WeatherCondition, 20> allWeatherConditions{
    WeatherCondition::clear,        WeatherCondition::mostlyClear, WeatherCondition::partlyCloudy,
    WeatherCondition::mostlyCloudy, WeatherCondition::cloudy,      WeatherCondition::fog,
    WeatherCondition::drizzle,      WeatherCondition::lightRain,   WeatherCondition::rain,
    WeatherCondition::heavyRain,    WeatherCondition::showers,     WeatherCondition::freezingRain,
    WeatherCondition::sleet,        WeatherCondition::lightSnow,   WeatherCondition::snow,
    WeatherCondition::heavySnow,    WeatherCondition::snowShowers, WeatherCondition::thunderstorm,
    WeatherCondition::hail,         WeatherCondition::unknown};

constexpr std::string_view toString(WeatherCondition condition) noexcept {
    constexpr std::array<std::string_view, 20> names{
        "clear",     "mostlyClear", "partlyCloudy", "mostlyCloudy", "cloudy",       "fog",    "drizzle",
        "lightRain", "rain",        "heavyRain",    "showers",      "freezingRain", "sleet",  "lightSnow",
        "snow",      "heavySnow",   "snowShowers",  "thunderstorm", "hail",         "unknown"};
    return names[static_cast<std::size_t>(condition)];
}

/// The condition whose raw value equals `text` exactly (case-sensitive; a title is no raw value),
/// or nullopt.
constexpr std::optional<WeatherCondition> weatherConditionFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allWeatherConditions);
}

/// The English title of `condition`, the key of its localised title ("Overcast" for `cloudy`, "No
/// data" for `unknown`).
std::string_view englishTitle(WeatherCondition condition) noexcept;

/// The title of `condition` in the current language, through the weather texts.
std::string title(WeatherCondition condition);

/// The kind of precipitation `condition` implies; none for the six dry conditions and `unknown`.
/// `freezingRain` implies `rain`.
constexpr std::optional<PrecipitationKind> precipitation(WeatherCondition condition) noexcept {
    switch (condition) {
        case WeatherCondition::drizzle:
            return PrecipitationKind::drizzle;
        case WeatherCondition::lightRain:
        case WeatherCondition::rain:
        case WeatherCondition::heavyRain:
        case WeatherCondition::freezingRain:
            return PrecipitationKind::rain;
        case WeatherCondition::showers:
            return PrecipitationKind::showers;
        case WeatherCondition::sleet:
            return PrecipitationKind::sleet;
        case WeatherCondition::lightSnow:
        case WeatherCondition::snow:
        case WeatherCondition::heavySnow:
            return PrecipitationKind::snow;
        case WeatherCondition::snowShowers:
            return PrecipitationKind::snowShowers;
        case WeatherCondition::thunderstorm:
            return PrecipitationKind::thunderstorm;
        case WeatherCondition::hail:
            return PrecipitationKind::hail;
        case WeatherCondition::clear:
        case WeatherCondition::mostlyClear:
        case WeatherCondition::partlyCloudy:
        case WeatherCondition::mostlyCloudy:
        case WeatherCondition::cloudy:
        case WeatherCondition::fog:
        case WeatherCondition::unknown:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace varnel
