#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The kind of precipitation a weather condition implies. Stored by raw value, the case name.
enum class PrecipitationKind : std::uint8_t {
    drizzle,
    rain,
    showers,
    sleet,
    snow,
    snowShowers,
    thunderstorm,
    hail
};

inline constexpr std::array<PrecipitationKind, 8> allPrecipitationKinds{
    PrecipitationKind::drizzle,      PrecipitationKind::rain, PrecipitationKind::showers,
    PrecipitationKind::sleet,        PrecipitationKind::snow, PrecipitationKind::snowShowers,
    PrecipitationKind::thunderstorm, PrecipitationKind::hail};

constexpr std::string_view toString(PrecipitationKind kind) noexcept {
    constexpr std::array<std::string_view, 8> names{"drizzle", "rain",        "showers",      "sleet",
                                                    "snow",    "snowShowers", "thunderstorm", "hail"};
    return names[static_cast<std::size_t>(kind)];
}

/// The kind whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<PrecipitationKind> precipitationKindFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allPrecipitationKinds);
}

}  // namespace varnel
