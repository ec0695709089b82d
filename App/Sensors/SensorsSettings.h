#pragma once

#include <set>

#include "Sensors/Access/SensorSource.h"
#include "UI/Sensors/SensorsBarConfiguration.h"
#include "UI/Sensors/SensorsBarReadings.h"

namespace varnel {

class PreferencesViewModel;

/// The digest of the preferences that the sensors controller works from. Derived afresh whenever
/// the preferences change and applied only when it differs from the controller's current one.
/// A plain value; equal when all eight fields are equal.
struct SensorsSettings {
    /// The sensors module is enabled.
    bool isEnabled = false;
    /// The sensors status item's configuration, validated.
    SensorsBarConfiguration bar{};
    /// The readings the status item needs.
    SensorsBarReadings barReadings{};
    /// Sources the user turned off.
    std::set<SensorSource> disabledSources{};
    /// The sensors dropdown shows CPU performance.
    bool showsCPUPerformance = false;
    /// The CPU module's dropdown shows CPU performance.
    bool cpuModuleShowsCPUPerformance = false;
    /// The sensors status item shows CPU power (in the grid layout: the grid holds it).
    bool barShowsCPUPower = false;
    /// Sensor histories are recorded also while nothing shows the sensors: the module is enabled
    /// and keeps background history.
    bool keepsBackgroundHistory = false;

    /// The settings of `preferences`' current state. Main thread only.
    static SensorsSettings from(const PreferencesViewModel& preferences);

    friend bool operator==(const SensorsSettings&, const SensorsSettings&) = default;
};

}  // namespace varnel
