#pragma once

namespace varnel {

/// Six flags describing the state of the machine, observed by the application and handed to the
/// sampling engine and its other consumers. A plain value compared flag by flag; build it with
/// designated initialisers, e.g. `SamplingConditions{.isSessionActive = true}` (the engine's
/// starting value).
struct SamplingConditions {
    bool isDisplayAsleep = false;    ///< the displays are asleep
    bool isScreenLocked = false;     ///< the screen is locked
    bool isSessionActive = false;    ///< the user's login session is active (not switched away from)
    bool isLowPowerMode = false;     ///< the power-saving mode is on
    bool isBatteryLow = false;       ///< the battery is low
    bool isBatteryCritical = false;  ///< the battery is critically low

    /// The display sleeps, the screen is locked or the session is not the active one.
    constexpr bool isUserAway() const noexcept {
        return isDisplayAsleep || isScreenLocked || !isSessionActive;
    }
    /// The power-saving mode is on or the battery is low or critical.
    constexpr bool isEnergyConstrained() const noexcept {
        return isLowPowerMode || isBatteryLow || isBatteryCritical;
    }

    friend constexpr bool operator==(const SamplingConditions&, const SamplingConditions&) noexcept = default;
};

}  // namespace varnel
