/*
 * Builds the two store variants as pairs of lambdas. The preferences variant captures the shared
 * Defaults pointer in both lambdas, keeping that store alive, and moves the JSON text in and out
 * as raw bytes.
 */
#include "Sensors/Access/PSVRCalibrationStore.h"

#include <string>

namespace varnel {

PSVRCalibrationStore PSVRCalibrationStore::none() {
    return {[] { return std::optional<PSVRCalibration>(); }, [](const PSVRCalibration&) {}};
}

PSVRCalibrationStore PSVRCalibrationStore::preferences(std::shared_ptr<Defaults> defaults) {
    return {[defaults]() -> std::optional<PSVRCalibration> {
                const std::optional<DefaultsData> data = defaults->data(preferencesKey);
                if (!data) return std::nullopt;
                // The bytes are copied as they are; text that does not decode makes fromJSON
                // return nullopt.
                const std::string text(data->bytes.begin(), data->bytes.end());
                return PSVRCalibration::fromJSON(text);
            },
            [defaults](const PSVRCalibration& calibration) {
                const std::optional<std::string> text = calibration.toJSON();
                if (!text) return;
                (void)defaults->setObject(preferencesKey,
                                          DefaultsValue(DefaultsData{{text->begin(), text->end()}}));
            }};
}

}  // namespace varnel
