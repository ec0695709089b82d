#pragma once

#include <optional>
#include <span>

#include "Sensors/Access/SensorGroup.h"

namespace varnel {

/// One temperature group's figures in one pass, degrees Celsius.
struct TemperatureGroupReading {
    SensorGroup group = SensorGroup::cpu;
    std::optional<double> maximum;
    std::optional<double> mean;
    std::optional<double> minimum;
    /// How many values the reading was made from.
    int sensorCount = 0;

    /// The reading of `values`: the largest (a later value replaces only when strictly greater),
    /// the smallest (strictly smaller), the mean (summed in list order); all three nullopt and a
    /// count of 0 for an empty list.
    static TemperatureGroupReading fromValues(SensorGroup group, std::span<const double> values);

    friend bool operator==(const TemperatureGroupReading&, const TemperatureGroupReading&) = default;
};

}  // namespace varnel
