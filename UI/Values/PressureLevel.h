#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The system's memory pressure level, as the memory view model holds it. Stored by raw value.
enum class PressureLevel : std::uint8_t { normal, warning, critical };

inline constexpr std::array<PressureLevel, 3> allPressureLevels{PressureLevel::normal, PressureLevel::warning,
                                                                PressureLevel::critical};

/// The raw value: the case name.
constexpr std::string_view toString(PressureLevel level) noexcept {
    constexpr std::array<std::string_view, allPressureLevels.size()> names{"normal", "warning", "critical"};
    return names[static_cast<std::size_t>(level)];
}

/// The level whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<PressureLevel> pressureLevelFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allPressureLevels);
}

/// The localised name: "Normal", "Elevated" or "Critical". Its colours are design tokens.
std::string title(PressureLevel level);

}  // namespace varnel
