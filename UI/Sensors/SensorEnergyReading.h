#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The energy counters whose figures can stall (the system stopped updating them) or be estimated
/// from another sensor. Raw value: the case name.
enum class SensorEnergyReading : std::uint8_t { cpu, gpu, neuralEngine, memory };

inline constexpr std::array<SensorEnergyReading, 4> allSensorEnergyReadings{
    SensorEnergyReading::cpu, SensorEnergyReading::gpu, SensorEnergyReading::neuralEngine,
    SensorEnergyReading::memory};

/// The raw value: the case name.
constexpr std::string_view toString(SensorEnergyReading reading) noexcept {
    constexpr std::array<std::string_view, allSensorEnergyReadings.size()> names{"cpu", "gpu", "neuralEngine",
                                                                                 "memory"};
    return names[static_cast<std::size_t>(reading)];
}

/// The reading whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<SensorEnergyReading> sensorEnergyReadingFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allSensorEnergyReadings);
}

/// The id of the reading's power row: "power." + the raw value.
constexpr std::string_view rowID(SensorEnergyReading reading) noexcept {
    constexpr std::array<std::string_view, allSensorEnergyReadings.size()> ids{
        "power.cpu", "power.gpu", "power.neuralEngine", "power.memory"};
    return ids[static_cast<std::size_t>(reading)];
}

}  // namespace varnel
