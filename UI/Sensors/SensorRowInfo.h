#pragma once

#include <optional>
#include <string>
#include "UI/Sensors/SensorUnit.h"

namespace varnel {

/// A row resolved for the history panel: its id and title, its current figure in the unit's base
/// unit (°C, rpm, W, V, A, Hz) or none, and that unit. Equality compares all four exactly.
struct SensorRowInfo {
    std::string id{};
    std::string title{};
    std::optional<double> value{};
    SensorUnit unit = SensorUnit::celsius;

    friend bool operator==(const SensorRowInfo&, const SensorRowInfo&) = default;
};

}  // namespace varnel
