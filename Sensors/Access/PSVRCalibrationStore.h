#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "Foundation/Defaults.h"
#include "Sensors/Access/PSVRCalibration.h"

namespace varnel {

/// Where learned calibrations are kept: a load and a save callback, called on the sampling thread.
struct PSVRCalibrationStore {
    static constexpr std::string_view preferencesKey = "preferences.sensors.psvrCalibration";

    std::function<std::optional<PSVRCalibration>()> load;
    std::function<void(const PSVRCalibration&)> save;

    /// Loads nothing and saves nothing.
    static PSVRCalibrationStore none();
    /// Keeps the calibration as data holding its JSON form under "preferences.sensors.psvrCalibration"
    /// of `defaults` (the application's one store, whose own lock makes it safe from the sampling
    /// thread). Loading gives nullopt for no data or data that does not decode; saving a calibration
    /// that cannot be encoded stores nothing.
    static PSVRCalibrationStore preferences(std::shared_ptr<Defaults> defaults);
};

}  // namespace varnel
