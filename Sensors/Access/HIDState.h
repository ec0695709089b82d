#pragma once

#include <memory>
#include <optional>

#include "Foundation/Clock.h"
#include "Sensors/Access/FailureCounter.h"
#include "Sensors/Access/HIDTemperatureSource.h"
#include "Sensors/Access/SourceStatus.h"

namespace varnel {

/// The provider's HID temperature source between passes. Sampling thread only.
struct HIDState {
    /// The open HID reader; empty while closed.
    std::shared_ptr<HIDTemperatureSource> source;
    FailureCounter failures;
    /// The pass instant of the last failed creation: one attempt, and one failure, per instant.
    std::optional<ContinuousInstant> failedAt;
    /// The HID fallback's status as the SMC temperature read last decided it; none until then and
    /// after a pause or suspend.
    std::optional<SourceStatus> status;
};

}  // namespace varnel
