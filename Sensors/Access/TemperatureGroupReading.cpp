/*
 * Reduces a list of temperatures to one group's maximum, minimum, mean and count in a single pass.
 */
#include "Sensors/Access/TemperatureGroupReading.h"

namespace varnel {

TemperatureGroupReading TemperatureGroupReading::fromValues(SensorGroup group,
                                                            std::span<const double> values) {
    // The count is set before the empty check, so an empty list still reports 0 sensors.
    TemperatureGroupReading reading{group, std::nullopt, std::nullopt, std::nullopt,
                                    static_cast<int>(values.size())};
    if (values.empty()) return reading;
    double largest = values.front();
    double smallest = values.front();
    double sum = 0;
    for (double value : values) {
        if (value > largest) largest = value;
        if (value < smallest) smallest = value;
        sum += value;
    }
    reading.maximum = largest;
    reading.minimum = smallest;
    // For {40, 50, 45}: largest 50, smallest 40, sum 135, mean 45.
    reading.mean = sum / static_cast<double>(values.size());
    return reading;
}

}  // namespace varnel
