#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The side of the machine a fan sits on, as seen by the person facing the screen. Raw value: the
/// case name.
enum class SensorFanPosition : std::uint8_t { left, right };

inline constexpr std::array<SensorFanPosition, 2> allSensorFanPositions{SensorFanPosition::left,
                                                                        SensorFanPosition::right};

/// The raw value: "left" or "right".
constexpr std::string_view toString(SensorFanPosition position) noexcept {
    return position == SensorFanPosition::left ? "left" : "right";
}

/// The position whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<SensorFanPosition> sensorFanPositionFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allSensorFanPositions);
}

}  // namespace varnel
