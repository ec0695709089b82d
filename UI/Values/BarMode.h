#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The arrangement of the status items: one per shown module, or one combined item.
/// Stored by raw value in the preferences; the raw values are also the `-barMode` option's values.
enum class BarMode : std::uint8_t { perModule, combined };

/// Both arrangements, in declaration order.
inline constexpr std::array<BarMode, 2> allBarModes{BarMode::perModule, BarMode::combined};

/// The raw value of an arrangement: its case name. Also its `id`.
constexpr std::string_view toString(BarMode mode) noexcept {
    return mode == BarMode::perModule ? "perModule" : "combined";
}

/// The arrangement whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<BarMode> barModeFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allBarModes);
}

/// The localised name: "One per module" or "Combined".
std::string title(BarMode mode);

}  // namespace varnel
