#pragma once

#include <optional>
#include <set>
#include "UI/Sensors/SensorEnergyReading.h"

namespace varnel {

/// The electrical figures of the sensors dropdown: watts for the powers, volts for the two
/// voltages, amperes for the adapter current; none where the machine gives no figure.
struct SensorPower {
    std::optional<double> system{};
    std::optional<double> adapter{};
    std::optional<double> adapterVoltage{};
    std::optional<double> adapterCurrent{};
    /// Signed: positive while the battery discharges.
    std::optional<double> battery{};
    std::optional<double> gpu{};
    std::optional<double> cpu{};
    std::optional<double> neuralEngine{};
    std::optional<double> memory{};
    /// The built-in display's backlight.
    std::optional<double> display{};
    std::optional<double> busVoltage{};
    /// Energy counters the system stopped updating.
    std::set<SensorEnergyReading> notUpdating{};
    /// Figures worked out from another sensor.
    std::set<SensorEnergyReading> estimated{};

    SensorPower() = default;
    /// The figures in the order the sensors controller delivers them (`display` and `busVoltage`
    /// last, unlike the field order).
    SensorPower(std::optional<double> system_, std::optional<double> adapter_,
                std::optional<double> adapterVoltage_, std::optional<double> adapterCurrent_,
                std::optional<double> battery_, std::optional<double> gpu_, std::optional<double> cpu_,
                std::optional<double> neuralEngine_, std::optional<double> memory_,
                std::set<SensorEnergyReading> notUpdating_, std::set<SensorEnergyReading> estimated_,
                std::optional<double> display_, std::optional<double> busVoltage_)
        : system(system_),
          adapter(adapter_),
          adapterVoltage(adapterVoltage_),
          adapterCurrent(adapterCurrent_),
          battery(battery_),
          gpu(gpu_),
          cpu(cpu_),
          neuralEngine(neuralEngine_),
          memory(memory_),
          display(display_),
          busVoltage(busVoltage_),
          notUpdating(std::move(notUpdating_)),
          estimated(std::move(estimated_)) {}

    /// Equal when shown the same: the same two sets, voltages with the same SensorsFormat::shownTenths,
    /// the current with the same shownHundredths, and the eight powers with the same
    /// SensorsFormat::shownPower.
    friend bool operator==(const SensorPower& a, const SensorPower& b) noexcept;
};

/// The equality of SensorPower, by name.
inline bool sameShownPower(const SensorPower& a, const SensorPower& b) noexcept { return a == b; }

}  // namespace varnel
