/*
 * Maps the text of a series key before its first dot to a unit, by a linear scan of six pairs.
 */
#include "Sensors/SensorHistoryUnit.h"

#include <array>
#include <utility>

namespace varnel {

HistoryUnit sensorHistoryUnit(std::string_view key) noexcept {
    const std::size_t dot = key.find('.');
    // Both "fan" and "fan." give none. Only the first dot counts, so "power.a.b" gives watts.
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
