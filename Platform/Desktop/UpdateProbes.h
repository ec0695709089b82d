#pragma once

#include <cstdint>
#include <string_view>

#include "Foundation/Task.h"

namespace varnel {

/// What the update controller asks just before a background check: whether the network may be
/// used now and whether the power situation allows a check. The application's probes read the
/// system; measurement runs and previews give others.
class UpdateProbes {
public:
    /// The network as a check would use it, in this order.
    enum class NetworkCost : std::uint8_t {
        normal,       ///< a usable path that is neither expensive nor constrained
        costly,       ///< a usable path that is expensive or constrained
        unavailable,  ///< no usable path, or no answer in time
    };

    virtual ~UpdateProbes() = default;

    /// The network's cost now. Suspends the awaiting task (never its thread) for at most about two
    /// seconds and resumes it on its own executor.
    virtual Task<NetworkCost> networkCost() = 0;

    /// Whether the power sources allow a check (`BatteryRule`); read once, on the calling thread.
    virtual bool batteryAllowsCheck() = 0;
};

/// The case name, for diagnostics.
constexpr std::string_view toString(UpdateProbes::NetworkCost cost) noexcept {
    switch (cost) {
        case UpdateProbes::NetworkCost::normal:
            return "normal";
        case UpdateProbes::NetworkCost::costly:
            return "costly";
        case UpdateProbes::NetworkCost::unavailable:
            break;
    }
    return "unavailable";
}

}  // namespace varnel
