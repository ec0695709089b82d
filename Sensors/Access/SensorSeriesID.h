#pragma once

#include <string>
#include <string_view>

#include "Sensors/Access/SensorGroup.h"

namespace varnel {

/// The keys of the sensor figures that have a history: a short dotted text whose first part says
/// the kind and unit. The same texts are the sensor row ids of the interface; the metrics store
/// records them under "sensors." + key. Case-sensitive.
struct SensorSeriesID {
    /// "temperature." + the group's raw value.
    static std::string temperature(SensorGroup group);
    /// "fan." + the index in decimal.
    static std::string fan(int index);
    /// "frequency." + the cluster type, unchanged.
    static std::string cpuFrequency(std::string_view clusterType);

    static constexpr std::string_view systemPower = "power.system";
    static constexpr std::string_view adapterPower = "power.adapter";
    static constexpr std::string_view batteryPower = "power.battery";
    static constexpr std::string_view cpuPower = "power.cpu";
    static constexpr std::string_view gpuPower = "power.gpu";
    static constexpr std::string_view neuralEnginePower = "power.neuralEngine";
    static constexpr std::string_view memoryPower = "power.memory";
    static constexpr std::string_view adapterVoltage = "voltage.adapter";
    static constexpr std::string_view displayPower = "power.display";
    static constexpr std::string_view busVoltage = "voltage.bus";
    static constexpr std::string_view adapterCurrent = "current.adapter";
    static constexpr std::string_view gpuFrequency = "frequency.gpu";
};

}  // namespace varnel
