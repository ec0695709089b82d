#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

/// Whether fan curves run only while the GPU is busy, and the share of GPU use (0…1) above which
/// it counts as busy. The default: off at 0.5. Equal field by field.
struct FanGPUTrigger {
    bool isOn = false;
    double threshold = 0.5;

    /// The thresholds the controller accepts, in the order offered.
    static constexpr std::array<double, 3> thresholds{0.25, 0.5, 0.75};

    /// Compact JSON, {"isOn":true,"threshold":0.75}; nullopt when the threshold is not finite.
    std::optional<std::string> toJSON() const;

    /// Reads {"isOn": boolean, "threshold": number}; other members are ignored; a missing member,
    /// a wrong JSON type or text that is no JSON fails. The threshold is taken as stored.
    static std::optional<FanGPUTrigger> fromJSON(std::string_view text);

    friend bool operator==(const FanGPUTrigger&, const FanGPUTrigger&) = default;
};

/// What fan control last learnt about the GPU for the trigger; never stored. Equal field by field,
/// two absent usages counting as equal.
struct FanGPUStatus {
    /// The latest GPU use, 0…1; absent while nothing was read.
    std::optional<double> usage;
    /// The trigger counts the GPU as busy, so curves run.
    bool isActive = false;
    /// The GPU use could not be read.
    bool isUnreadable = false;

    friend bool operator==(const FanGPUStatus&, const FanGPUStatus&) = default;
};

}  // namespace varnel
