#pragma once

#include <cstdint>
#include <optional>
#include "UI/Sensors/SensorTemperatureKind.h"

namespace varnel {

/// One temperature group of the sensors dropdown: its figures over the group's sensors, in degrees
/// Celsius. Identified by `kind`.
struct SensorTemperatureRow {
    SensorTemperatureKind kind = SensorTemperatureKind::cpu;
    std::optional<double> maximum{};
    std::optional<double> mean{};
    std::optional<double> minimum{};
    /// How many sensors gave a value.
    std::int64_t sensorCount = 0;

    SensorTemperatureKind id() const noexcept { return kind; }

    /// Equal when shown the same: the same kind and sensor count, and maxima that show the same
    /// whole degrees in both Celsius and Fahrenheit (absent, not finite and unshowable maxima all
    /// equal one another). `mean` and `minimum` are not compared.
    friend bool operator==(const SensorTemperatureRow& a, const SensorTemperatureRow& b) noexcept;
};

}  // namespace varnel
