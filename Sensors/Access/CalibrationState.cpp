/*
 * Caches one model's calibration: the cached one is returned when its model matches; otherwise the
 * store is consulted once, and a stored entry of another model counts as nothing stored.
 */
#include "Sensors/Access/CalibrationState.h"

#include <string>

namespace varnel {

const PSVRCalibration& CalibrationState::calibration(
    std::string_view model, const std::function<std::optional<PSVRCalibration>()>& load) {
    if (learned && learned->model == model) return *learned;
    // A null load function also counts as nothing stored.
    std::optional<PSVRCalibration> stored = load ? load() : std::nullopt;
    if (stored && stored->model == model)
        learned = PSVRCalibration::make(std::string(model), stored->ratios);
    else
        learned = PSVRCalibration::make(std::string(model), {});
    return *learned;
}

}  // namespace varnel
