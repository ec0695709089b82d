#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The groups of temperature sensors the sensors interface shows, in their display order. Raw
/// value and id: the case name.
enum class SensorTemperatureKind : std::uint8_t {
    cpu,
    gpu,
    battery,
    ssd,
    airflow,
    wifi,
    thunderboltLeft,
    thunderboltRight
};

inline constexpr std::array<SensorTemperatureKind, 8> allSensorTemperatureKinds{
    SensorTemperatureKind::cpu,
    SensorTemperatureKind::gpu,
    SensorTemperatureKind::battery,
    SensorTemperatureKind::ssd,
    SensorTemperatureKind::airflow,
    SensorTemperatureKind::wifi,
    SensorTemperatureKind::thunderboltLeft,
    SensorTemperatureKind::thunderboltRight};

/// The raw value: the case name.
constexpr std::string_view toString(SensorTemperatureKind kind) noexcept {
    constexpr std::array<std::string_view, allSensorTemperatureKinds.size()> names{
        "cpu", "gpu", "battery", "ssd", "airflow", "wifi", "thunderboltLeft", "thunderboltRight"};
    return names[static_cast<std::size_t>(kind)];
}

/// The kind whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<SensorTemperatureKind> sensorTemperatureKindFromString(
    std::string_view text) noexcept {
    return caseFromRawText(text, allSensorTemperatureKinds);
}

}  // namespace varnel
