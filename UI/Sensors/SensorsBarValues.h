#pragma once

#include <map>
#include <optional>
#include <set>
#include "UI/Sensors/SensorEnergyReading.h"
#include "UI/Sensors/SensorTemperatureKind.h"

namespace varnel {

/// What the sensors status item draws, as the dashboard model holds it. Every figure is optional:
/// none is a reading the machine does not give (or has not given yet). A default-constructed value
/// is the empty one: no temperatures, all six figures none, both sets empty.
///
/// Equality compares every field exactly, doubles by numeric value.
struct SensorsBarValues {
    /// Degrees Celsius per temperature group that has a reading.
    std::map<SensorTemperatureKind, double> temperatures{};
    /// The fan speed in revolutions per minute.
    std::optional<double> fanRPM{};
    /// The fan speed as a fraction 0…1 of its range.
    std::optional<double> fanFraction{};
    /// Watts.
    std::optional<double> systemPower{};
    std::optional<double> cpuPower{};
    std::optional<double> gpuPower{};
    /// Hertz.
    std::optional<double> cpuFrequency{};
    /// Energy counters the system stopped updating.
    std::set<SensorEnergyReading> notUpdating{};
    /// Figures estimated from another sensor.
    std::set<SensorEnergyReading> estimated{};
    /// The machine exposes no energy counters: the CPU's power and frequency are never read.
    bool withoutEnergyCounters = false;
    /// The system reports no graphics processor: the GPU's temperature and power are never read.
    bool withoutGPU = false;

    friend bool operator==(const SensorsBarValues&, const SensorsBarValues&) = default;
};

}  // namespace varnel
