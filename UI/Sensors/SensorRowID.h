#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include "UI/Sensors/SensorTemperatureKind.h"

/// The string ids of the sensor rows: the same strings as the sensors' history series keys. The
/// text before the first "." names the row's unit (SensorUnit).
namespace varnel::SensorRowID {

/// "temperature." + the kind's raw value.
inline std::string temperature(SensorTemperatureKind kind) {
    return "temperature." + std::string(toString(kind));
}
/// "fan." + the fan's index in decimal.
inline std::string fan(std::int64_t index) { return "fan." + std::to_string(index); }
/// "frequency." + a CPU cluster's id.
inline std::string cpuFrequency(std::string_view clusterID) { return "frequency." + std::string(clusterID); }
/// "ring." + a row id: the anchor key of the dropdown header's ring for that row.
inline std::string headerRing(std::string_view rowID) { return "ring." + std::string(rowID); }
/// "sensors." + an anchor key: the anchor the history panel is placed beside.
inline std::string sidePanelAnchor(std::string_view anchorKey) { return "sensors." + std::string(anchorKey); }

inline constexpr std::string_view systemPower = "power.system";
inline constexpr std::string_view adapterPower = "power.adapter";
inline constexpr std::string_view batteryPower = "power.battery";
inline constexpr std::string_view cpuPower = "power.cpu";
inline constexpr std::string_view gpuPower = "power.gpu";
inline constexpr std::string_view neuralEnginePower = "power.neuralEngine";
inline constexpr std::string_view memoryPower = "power.memory";
inline constexpr std::string_view displayPower = "power.display";
inline constexpr std::string_view adapterVoltage = "voltage.adapter";
inline constexpr std::string_view busVoltage = "voltage.bus";
inline constexpr std::string_view adapterCurrent = "current.adapter";
inline constexpr std::string_view gpuFrequency = "frequency.gpu";

}  // namespace varnel::SensorRowID
