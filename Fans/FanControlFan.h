#pragma once

#include <optional>

#include "Fans/FanChoice.h"
#include "Fans/FanControlState.h"
#include "Sensors/Access/FanPosition.h"

namespace varnel {

/// One fan as fan control shows it: the sensors' figures and the user's choice for it. Identified
/// by `index`; compared field by field.
struct FanControlFan {
    /// The fan's index in the fan controller.
    int index = 0;
    std::optional<FanPosition> position;
    std::optional<double> rpm;
    std::optional<double> minimumRPM;
    std::optional<double> maximumRPM;
    /// The speed the fan is driven to.
    std::optional<double> targetRPM;
    FanChoice choice = FanChoice::automatic();
    /// The helper confirmed the choice, or nothing needs to be sent for it.
    bool isApplied = true;
    /// Why the choice was undone or not honoured.
    std::optional<FanControlIssue> issue;

    int id() const noexcept { return index; }

    friend bool operator==(const FanControlFan&, const FanControlFan&) = default;
};

}  // namespace varnel
