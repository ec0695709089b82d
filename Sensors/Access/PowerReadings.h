#pragma once

#include <optional>

#include "Sensors/Access/EnergyReading.h"

namespace varnel {

/// Power, voltage and current of one pass: watts, volts, amperes; nullopt when not read or
/// implausible.
struct PowerReadings {
    std::optional<double> system;
    /// Power adapter input.
    std::optional<double> adapter;
    std::optional<double> adapterVoltage;
    std::optional<double> adapterCurrent;
    /// Signed.
    std::optional<double> battery;
    std::optional<double> display;
    std::optional<double> busVoltage;
    std::optional<double> cpu;
    std::optional<double> gpu;
    std::optional<double> neuralEngine;
    std::optional<double> memory;
    /// Energy figures whose counters have stopped advancing.
    EnergyReadingSet notUpdating;
    /// Energy figures that are estimates rather than measured counters.
    EnergyReadingSet estimated;

    friend bool operator==(const PowerReadings&, const PowerReadings&) = default;
};

}  // namespace varnel
