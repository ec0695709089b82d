#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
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

/// The temperatures in degrees Celsius from which a group's gauge shows a warning and a critical
/// colour.
struct SensorThresholds {
    double warning = 0;
    double critical = 0;
    friend constexpr bool operator==(const SensorThresholds&, const SensorThresholds&) = default;
};

/// The warning and critical temperatures of a group.
constexpr SensorThresholds thresholds(SensorTemperatureKind kind) noexcept {
    constexpr std::array<SensorThresholds, allSensorTemperatureKinds.size()> table{{
        {85, 100},  // cpu
        {85, 100},  // gpu
        {40, 45},   // battery
        {70, 80},   // ssd
        {50, 60},   // airflow
        {70, 85},   // wifi
        {60, 75},   // thunderboltLeft
        {60, 75},   // thunderboltRight
    }};
    return table[static_cast<std::size_t>(kind)];
}

/// The group's display title: "CPU", "GPU", "SSD" and "Wi-Fi" as they are, the others localised
/// through SensorTexts.
std::string title(SensorTemperatureKind kind);

}  // namespace varnel
