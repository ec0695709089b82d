/*
 * Maps each temperature group to its display title. "CPU", "GPU", "SSD" and "Wi-Fi" are fixed
 * literals; the rest come from the cached SensorTexts members.
 */
#include "UI/Sensors/SensorTemperatureKind.h"

#include "UI/Sensors/SensorTexts.h"

namespace varnel {

std::string title(SensorTemperatureKind kind) {
    switch (kind) {
        case SensorTemperatureKind::cpu:
            return "CPU";
        case SensorTemperatureKind::gpu:
            return "GPU";
        case SensorTemperatureKind::battery:
            return SensorTexts::battery();
        case SensorTemperatureKind::ssd:
            return "SSD";
        case SensorTemperatureKind::airflow:
            return SensorTexts::airflow();
        case SensorTemperatureKind::wifi:
            return "Wi-Fi";
        case SensorTemperatureKind::thunderboltLeft:
            return SensorTexts::leftThunderbolt();
        case SensorTemperatureKind::thunderboltRight:
            return SensorTexts::rightThunderbolt();
    }
    // Reached only for a value outside the eight enumerators, such as one cast from an
    // out-of-range byte, and it gives an empty title.
    return {};
}

}  // namespace varnel
