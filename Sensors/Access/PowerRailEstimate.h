#pragma once

#include <optional>
#include <string_view>

#include "Foundation/Clock.h"
#include "Sensors/Access/CalibrationState.h"
#include "Sensors/Access/HardwareDescription.h"
#include "Sensors/Access/IOReportDelta.h"
#include "Sensors/Access/IOReportState.h"
#include "Sensors/Access/SMCState.h"
#include "Sensors/Access/SensorsBackends.h"
#include "Sensors/Access/SensorsDemand.h"
#include "Sensors/Access/SensorsSample.h"

namespace varnel {

/// The energy, interval and age of "CPU Energy" in one delta.
struct CPUEnergySample {
    double joules = 0;
    double seconds = 0;
    double age = 0;

    friend bool operator==(const CPUEnergySample&, const CPUEnergySample&) = default;
};

/// "CPU Energy" of `delta` when its energy, interval and age are all there, the first two finite
/// and the age finite and not negative.
std::optional<CPUEnergySample> cpuEnergySample(const IOReportDelta& delta);

/// The provider's fields the power-rail steps work on (the provider owns them; sampling thread).
struct PowerRailState {
    const SensorsDemand& demand;
    SMCState& smc;
    IOReportState& cpu;
    CalibrationState& calibration;
    const SensorsBackends& backends;

    static constexpr double minimumCounterWatts = 3;
    static constexpr Duration windowGiveUp = std::chrono::seconds(60);
    static constexpr Duration shortSpacing = std::chrono::seconds(60);
    static constexpr Duration longSpacing = std::chrono::seconds(600);

    /// The power-rail reading in watts (a finite "flt " value of "PSVR" within 0…500 W) over an
    /// SMC connection that is already open; it never opens one and never counts towards the SMC's
    /// failures. None when the SMC is disabled, closed or given up.
    std::optional<double> readPowerRail();

    /// Puts the power rail × the model's factor (0.75 without a model) into `sample.power.cpu`,
    /// moving cpu from `notUpdating` to `estimated`; the rail reading is reused for one CPU cadence.
    void estimateCPUPower(SensorsSample& sample, const HardwareDescription& hardware, ContinuousInstant now);

    /// One learning step while the CPU counter advances: opens a window (at most every 60 s, or
    /// 600 s once learned), adds this pass's counter sample and a rail reading to it, and finishes
    /// it with its ratio once it covers 10 s, 3 readings and 3 W. A window given up ends the step.
    void learnPowerRailRatio(const HardwareDescription& hardware, ContinuousInstant now);

    /// Closes the window; a plausible `ratio` is added to the model's calibration and saved.
    void finishCalibrationWindow(std::string_view model, std::optional<double> ratio, ContinuousInstant now);

private:
    void giveUpWindow(std::string_view model, ContinuousInstant now);
};

}  // namespace varnel
