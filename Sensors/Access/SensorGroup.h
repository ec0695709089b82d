#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Foundation/RawText.h"

namespace varnel {

/// The temperature groups, in the order of every table and list of groups.
enum class SensorGroup : std::uint8_t {
    cpu,
    gpu,
    battery,
    ssd,
    airflow,
    wifi,
    thunderboltLeft,
    thunderboltRight,
};

inline constexpr std::array<SensorGroup, 8> allSensorGroups{
    SensorGroup::cpu,     SensorGroup::gpu,  SensorGroup::battery,         SensorGroup::ssd,
    SensorGroup::airflow, SensorGroup::wifi, SensorGroup::thunderboltLeft, SensorGroup::thunderboltRight,
};

/// The raw value of a group: its case name (also the tail of its series key).
constexpr std::string_view toString(SensorGroup group) noexcept {
    constexpr std::array<std::string_view, 8> names{
        "cpu", "gpu", "battery", "ssd", "airflow", "wifi", "thunderboltLeft", "thunderboltRight",
    };
    return names[static_cast<std::size_t>(group)];
}

/// The group whose raw value is exactly `text`, or nullopt.
constexpr std::optional<SensorGroup> sensorGroupFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allSensorGroups);
}

}  // namespace varnel
