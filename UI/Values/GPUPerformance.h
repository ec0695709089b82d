#pragma once

#include <optional>
#include "UI/Values/TemperatureUnit.h"

namespace varnel {

/// The GPU's frequency, power and highest temperature, with the unit the temperature is shown in.
struct GPUPerformance {
    /// Hertz.
    std::optional<double> hertz{};
    /// Watts.
    std::optional<double> power{};
    /// Degrees Celsius.
    std::optional<double> maximumTemperature{};
    TemperatureUnit temperatureUnit = TemperatureUnit::celsius;

    friend bool operator==(const GPUPerformance&, const GPUPerformance&) = default;
};

}  // namespace varnel
