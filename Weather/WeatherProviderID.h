#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The forecast service the weather module asks. Stored by raw value, the case name.
enum class WeatherProviderID : std::uint8_t { metNorway, openMeteo, openMeteoServer };

inline constexpr std::array<WeatherProviderID, 3> allWeatherProviderIDs{
    WeatherProviderID::metNorway, WeatherProviderID::openMeteo, WeatherProviderID::openMeteoServer};

constexpr std::string_view toString(WeatherProviderID provider) noexcept {
    switch (provider) {
        case WeatherProviderID::metNorway:
            return "metNorway";
        case WeatherProviderID::openMeteo:
            return "openMeteo";
        case WeatherProviderID::openMeteoServer:
            return "openMeteoServer";
    }
    return {};
}

/// The provider whose raw value equals `text` exactly, or nullopt.
constexpr std::optional<WeatherProviderID> weatherProviderIDFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allWeatherProviderIDs);
}

}  // namespace varnel
