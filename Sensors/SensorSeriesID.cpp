/*
 * Builds the sensor series keys as a kind, a dot and a name, and reads a key's unit back from its
 * kind. The unit mapping uses the same table and rules as sensorHistoryUnit.
 */
#include "Sensors/SensorSeriesID.h"

#include <array>
#include <charconv>
#include <utility>

namespace varnel {

std::string SensorSeriesID::temperature(SensorGroup group) {
    return "temperature." + std::string(toString(group));
}

std::string SensorSeriesID::fan(int index) {
    // to_chars writes no terminator, so the string is cut at result.ptr. When int is 32 bits, 16
    // chars hold any value with its sign; for example 12 gives "12" and then "fan.12".
    std::array<char, 16> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), index);
    return "fan." + std::string(digits.data(), result.ptr);
}

std::string SensorSeriesID::cpuFrequency(std::string_view clusterType) {
    return "frequency." + std::string(clusterType);
}

HistoryUnit SensorSeriesID::historyUnit(std::string_view key) noexcept {
    const std::size_t dot = key.find('.');
    // A key with no dot, or one that ends at its dot, has no unit.
    if (dot == std::string_view::npos || dot + 1 == key.size()) return HistoryUnit::none;
    const std::string_view kind = key.substr(0, dot);
    constexpr std::array<std::pair<std::string_view, HistoryUnit>, 6> kinds{{
        {"temperature", HistoryUnit::celsius},
        {"fan", HistoryUnit::rpm},
        {"power", HistoryUnit::watts},
        {"voltage", HistoryUnit::volts},
        {"current", HistoryUnit::amperes},
        {"frequency", HistoryUnit::hertz},
    }};
    for (const auto& [text, unit] : kinds) {
        if (text == kind) return unit;
    }
    return HistoryUnit::none;
}

}  // namespace varnel
