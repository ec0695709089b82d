#pragma once

#include <optional>

#include "Sensors/Access/SensorsSample.h"

namespace varnel {

/// The result of a pass that read twice: the sample of the visible demand, and the sample of the
/// unseen demand (absent when that read gave nothing). Built on the sampling thread, read on the
/// main thread, never changed in between.
struct SensorsPass {
    SensorsSample sample{};
    std::optional<SensorsSample> unseen{};

    friend bool operator==(const SensorsPass&, const SensorsPass&) = default;
};

}  // namespace varnel
