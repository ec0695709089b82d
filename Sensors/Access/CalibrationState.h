#pragma once

#include <optional>
#include <string_view>

#include "Foundation/Clock.h"
#include "Sensors/Access/CalibrationWindow.h"
#include "Sensors/Access/PSVRCalibration.h"
#include "Sensors/Access/PSVRCalibrationStore.h"

namespace varnel {

/// The provider's calibration: the learned calibration of the current model once needed, the open
/// window, and the instant before which no window opens. Sampling thread only.
struct CalibrationState {
    std::optional<PSVRCalibration> learned;
    std::optional<CalibrationWindow> window;
    std::optional<ContinuousInstant> nextWindow;

    /// The calibration of `model`: `learned` when it is of that model; otherwise what `load` gives
    /// for that model (plausible ratios only, the last 15), or an empty calibration of the model
    /// when nothing of it is stored. Kept in `learned`, so the store is read once per model.
    const PSVRCalibration& calibration(std::string_view model,
                                       const std::function<std::optional<PSVRCalibration>()>& load);
};

}  // namespace varnel
