#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The menu bar styles of the weather item, in picker order. Stored by raw value, the case name.
enum class WeatherBarFormat : std::uint8_t {
    iconAndTemperature,
    temperature,
    icon,
    iconTemperatureHighLow,
    labeled,
    iconAndLabeled,
};

inline constexpr std::array<WeatherBarFormat, 6> allWeatherBarFormats{
    WeatherBarFormat::iconAndTemperature,
    WeatherBarFormat::temperature,
    WeatherBarFormat::icon,
    WeatherBarFormat::iconTemperatureHighLow,
    WeatherBarFormat::labeled,
    WeatherBarFormat::iconAndLabeled};

constexpr std::string_view toString(WeatherBarFormat format) noexcept {
    constexpr std::array<std::string_view, 6> names{
        "iconAndTemperature", "temperature", "icon", "iconTemperatureHighLow", "labeled", "iconAndLabeled"};
    return names[static_cast<std::size_t>(format)];
}

/// The format whose raw value equals `text` exactly, or nullopt.
constexpr std::optional<WeatherBarFormat> weatherBarFormatFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allWeatherBarFormats);
}

}  // namespace varnel
