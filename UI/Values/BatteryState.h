#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// What the battery is doing, as the battery view model holds it. Stored by raw value.
enum class BatteryState : std::uint8_t { discharging, charging, charged, pluggedNotCharging };

inline constexpr std::array<BatteryState, 4> allBatteryStates{BatteryState::discharging,
                                                              BatteryState::charging, BatteryState::charged,
                                                              BatteryState::pluggedNotCharging};

/// The raw value: the case name.
constexpr std::string_view toString(BatteryState state) noexcept {
    constexpr std::array<std::string_view, allBatteryStates.size()> names{"discharging", "charging",
                                                                          "charged", "pluggedNotCharging"};
    return names[static_cast<std::size_t>(state)];
}

/// The state whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<BatteryState> batteryStateFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allBatteryStates);
}

/// True for every state but `discharging`: power comes from an adapter.
constexpr bool isPluggedIn(BatteryState state) noexcept { return state != BatteryState::discharging; }

/// The localised name: "On battery", "Charging", "Charged" or "Plugged in, not charging".
std::string title(BatteryState state);

}  // namespace varnel
