#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Sensors/Access/SMCKey.h"
#include "Sensors/Access/SensorGroup.h"

namespace varnel {

/// One temperature group of a sensor catalogue: the SMC keys read for it (in table order), which
/// keys belong to it, and the HID sensor names that stand for it when none of its keys is usable.
struct TemperatureGroupDefinition {
    SensorGroup group = SensorGroup::cpu;
    std::vector<SMCKey> keys;
    /// Pure and safe to call from any thread.
    std::function<bool(SMCKey)> isMember;
    std::vector<std::string> hidFallbackNames;

    /// Group, keys and fallback names; the membership test takes no part.
    friend bool operator==(const TemperatureGroupDefinition& a, const TemperatureGroupDefinition& b) {
        return a.group == b.group && a.keys == b.keys && a.hidFallbackNames == b.hidFallbackNames;
    }
};

}  // namespace varnel
