#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varnel {

/// The unit of a sensor row's figure, in its base unit: °C, rpm, W, V, A, Hz.
enum class SensorUnit : std::uint8_t { celsius, rpm, watts, volts, amperes, hertz };

/// The unit of a row id by its text before the first "." (the whole id when it has none):
/// "temperature", "fan", "power", "voltage", "current", "frequency" (exact, case-sensitive); none
/// for any other text.
constexpr std::optional<SensorUnit> sensorUnitForRowID(std::string_view id) noexcept {
    const std::string_view head = id.substr(0, id.find('.'));
    if (head == "temperature") return SensorUnit::celsius;
    if (head == "fan") return SensorUnit::rpm;
    if (head == "power") return SensorUnit::watts;
    if (head == "voltage") return SensorUnit::volts;
    if (head == "current") return SensorUnit::amperes;
    if (head == "frequency") return SensorUnit::hertz;
    return std::nullopt;
}

}  // namespace varnel
