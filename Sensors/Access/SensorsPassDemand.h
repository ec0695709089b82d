#pragma once

#include <optional>

#include "Sensors/Access/SensorsDemand.h"

namespace varnel {

/// The configuration of the sensors extension when background history needs more than the visible
/// demand reads: the visible demand, and the demand of a second read for history only (`unseen`).
/// Made on the main thread, handed to the sampling thread as a copy. Equality: equal visible
/// demands and unseen demands both absent or both present and equal.
struct SensorsPassDemand {
    SensorsDemand visible{};
    std::optional<SensorsDemand> unseen{};

    friend bool operator==(const SensorsPassDemand&, const SensorsPassDemand&) = default;
};

}  // namespace varnel
