/*
 * Compares power figures through the SensorsFormat rounding, so readings that would display alike
 * count as equal.
 */
#include "UI/Sensors/SensorPower.h"

#include "UI/Sensors/SensorsFormat.h"

namespace varnel {

bool operator==(const SensorPower& a, const SensorPower& b) noexcept {
    using namespace SensorsFormat;
    if (a.notUpdating != b.notUpdating || a.estimated != b.estimated) return false;
    if (shownTenths(a.adapterVoltage) != shownTenths(b.adapterVoltage)) return false;
    if (shownTenths(a.busVoltage) != shownTenths(b.busVoltage)) return false;
    if (shownHundredths(a.adapterCurrent) != shownHundredths(b.adapterCurrent)) return false;
    // Member pointers let one loop apply shownPower to all eight watt figures. A power field added
    // to SensorPower takes part in equality only once it is listed here.
    constexpr std::optional<double> SensorPower::*powers[] = {
        &SensorPower::system, &SensorPower::adapter,      &SensorPower::battery, &SensorPower::gpu,
        &SensorPower::cpu,    &SensorPower::neuralEngine, &SensorPower::memory,  &SensorPower::display};
    for (const auto member : powers) {
        if (shownPower(a.*member) != shownPower(b.*member)) return false;
    }
    return true;
}

}  // namespace varnel
