#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Clock.h"
#include "Sensors/Access/FanReading.h"
#include "Sensors/Access/FrequencyReadings.h"
#include "Sensors/Access/OtherTemperatures.h"
#include "Sensors/Access/PowerReadings.h"
#include "Sensors/Access/SensorGroup.h"
#include "Sensors/Access/SensorsAvailability.h"
#include "Sensors/Access/TemperatureGroupReading.h"

namespace varnel {

/// One figure of a sample with a history: its series key and value.
struct SensorSeriesValue {
    std::string key;
    double value = 0;

    friend bool operator==(const SensorSeriesValue&, const SensorSeriesValue&) = default;
};

/// Everything one sensors pass read. A plain value, built on the sampling thread and read on the
/// main thread. A new sample is empty: no temperatures, others nullopt, no fans, every power
/// figure nullopt, no frequencies, an empty availability table.
struct SensorsSample {
    /// The wall-clock date of the pass.
    Date timestamp{};
    /// At most one reading per group, in the order the provider assembles them.
    std::vector<TemperatureGroupReading> temperatures;
    /// nullopt when the demand did not ask for the unidentified sensors.
    std::optional<OtherTemperatures> others;
    /// By fan index.
    std::vector<FanReading> fans;
    PowerReadings power;
    FrequencyReadings frequencies;
    SensorsAvailability availability;

    /// The first reading of `group`, or nullptr.
    const TemperatureGroupReading* temperature(SensorGroup group) const noexcept;

    /// The figures that have a history, in this order: each group's maximum; each fan's rpm; the
    /// twelve fixed figures (power.system, power.adapter, power.battery, power.cpu, power.gpu,
    /// power.neuralEngine, power.memory, voltage.adapter, current.adapter, power.display,
    /// voltage.bus, frequency.gpu); each processor cluster's frequency. Absent figures are left
    /// out; nothing else has a series.
    std::vector<SensorSeriesValue> seriesValues() const;

    friend bool operator==(const SensorsSample&, const SensorsSample&) = default;
};

}  // namespace varnel
