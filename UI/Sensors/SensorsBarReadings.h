#pragma once

#include <set>
#include "UI/Sensors/SensorTemperatureKind.h"

namespace varnel {

/// What the sensors sampling must read for the status item: the temperature groups, and whether
/// fans, system power, CPU performance (power and frequency) and GPU performance (power).
/// Equality is field by field.
struct SensorsBarReadings {
    std::set<SensorTemperatureKind> temperatures{};
    bool fans = false;
    bool systemPower = false;
    bool cpuPerformance = false;
    bool gpuPerformance = false;

    friend bool operator==(const SensorsBarReadings&, const SensorsBarReadings&) = default;
};

}  // namespace varnel
