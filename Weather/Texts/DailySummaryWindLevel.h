#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace varnel::DailySummary {

/// The five wind levels, ordered by raw value (0 to 4), by mean speed in m/s: calm below 1.6,
/// light to below 5.5, moderate to below 10.8, strong to below 17.2, very strong from 17.2.
enum class WindLevel : std::uint8_t { calm, light, moderate, strong, veryStrong };

inline constexpr std::array<WindLevel, 5> allWindLevels{
    WindLevel::calm, WindLevel::light, WindLevel::moderate, WindLevel::strong, WindLevel::veryStrong};

constexpr int rawValue(WindLevel level) noexcept { return static_cast<int>(level); }

/// The level whose raw value is `value`; none outside 0 to 4.
constexpr std::optional<WindLevel> windLevelFromRawValue(int value) noexcept {
    if (value < 0 || value > 4) return std::nullopt;
    return static_cast<WindLevel>(value);
}

/// The level of a wind speed in m/s. A speed that is not a number is calm.
constexpr WindLevel windLevel(double speed) noexcept {
    if (speed >= 17.2) return WindLevel::veryStrong;
    if (speed >= 10.8) return WindLevel::strong;
    if (speed >= 5.5) return WindLevel::moderate;
    if (speed >= 1.6) return WindLevel::light;
    return WindLevel::calm;
}

/// The localised title: "Light wind" for both calm (under the key "wind.weak") and light (under
/// "Light wind"), "Moderate wind", "Strong wind", "Very strong wind".
std::string title(WindLevel level);

}  // namespace varnel::DailySummary
