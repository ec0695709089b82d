#pragma once

#include <optional>

#include "Core/Sampling/SamplingPlan.h"
#include "Foundation/Clock.h"
#include "Foundation/ExternalDeadline.h"

namespace varnel {

/// What the sampling engine hands the sampling loop: the plan to sample by, the earliest wake-up
/// other parts of the application want, whether the user is away, and how late an idle-release
/// wake-up may come. A value copied from the main thread into a command for the sampling thread.
/// The engine compares inputs to skip sending one that did not change.
struct LoopInput {
    /// What to read and at which cadence.
    SamplingPlan plan;
    /// The external wake-up; absent when none is wanted.
    std::optional<ExternalDeadline> external;
    /// The display sleeps, the screen is locked or the session is not the active one.
    bool isUserAway = false;
    /// The tolerance of the loop's wake-ups for idle release of sampling extensions.
    Duration idleReleaseTolerance{};

    friend bool operator==(const LoopInput&, const LoopInput&) = default;
};

}  // namespace varnel
