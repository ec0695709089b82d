#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Foundation/RawText.h"

namespace varnel {

/// Where a fan sits in the machine.
enum class FanPosition : std::uint8_t { left, right };

inline constexpr std::array<FanPosition, 2> allFanPositions{FanPosition::left, FanPosition::right};

constexpr std::string_view toString(FanPosition position) noexcept {
    return position == FanPosition::left ? "left" : "right";
}

/// The position whose raw value is exactly `text`, or nullopt.
constexpr std::optional<FanPosition> fanPositionFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allFanPositions);
}

/// How a fan is driven.
enum class FanMode : std::uint8_t { automatic, manual };

}  // namespace varnel
