#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include "Foundation/RawText.h"
#include "UI/Sensors/SensorsBarItem.h"

namespace varnel {

/// One position's figure of the older 2×2 sensors grid. Stored as its raw value, the case name;
/// `id` is the raw value.
enum class SensorsGridItem : std::uint8_t {
    cpuTemperature,
    gpuTemperature,
    batteryTemperature,
    ssdTemperature,
    fanPercent,
    fanRPM,
    systemPower,
    cpuPower,
    cpuFrequency
};

inline constexpr std::array<SensorsGridItem, 9> allSensorsGridItems{
    SensorsGridItem::cpuTemperature, SensorsGridItem::gpuTemperature, SensorsGridItem::batteryTemperature,
    SensorsGridItem::ssdTemperature, SensorsGridItem::fanPercent,     SensorsGridItem::fanRPM,
    SensorsGridItem::systemPower,    SensorsGridItem::cpuPower,       SensorsGridItem::cpuFrequency};

/// The raw value: the case name.
constexpr std::string_view toString(SensorsGridItem item) noexcept {
    constexpr std::array<std::string_view, allSensorsGridItems.size()> names{
        "cpuTemperature", "gpuTemperature", "batteryTemperature", "ssdTemperature", "fanPercent",
        "fanRPM",         "systemPower",    "cpuPower",           "cpuFrequency"};
    return names[static_cast<std::size_t>(item)];
}

/// The item whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<SensorsGridItem> sensorsGridItemFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allSensorsGridItems);
}

/// The single-row item that shows the same figure.
constexpr SensorsBarItem barItem(SensorsGridItem item) noexcept {
    constexpr std::array<SensorsBarItem, allSensorsGridItems.size()> items{
        SensorsBarItem::cpu,         SensorsBarItem::gpu,        SensorsBarItem::battery,
        SensorsBarItem::ssd,         SensorsBarItem::fanPercent, SensorsBarItem::fan,
        SensorsBarItem::systemPower, SensorsBarItem::cpuPower,   SensorsBarItem::cpuFrequency};
    return items[static_cast<std::size_t>(item)];
}

/// Which layout the sensors status item uses: `single`, the configurable row, or `grid`, the older
/// 2×2 grid. Stored as its raw value.
enum class SensorsBarLayout : std::uint8_t { grid, single };

inline constexpr std::array<SensorsBarLayout, 2> allSensorsBarLayouts{SensorsBarLayout::grid,
                                                                      SensorsBarLayout::single};

/// The raw value: "grid" or "single".
constexpr std::string_view toString(SensorsBarLayout layout) noexcept {
    return layout == SensorsBarLayout::grid ? "grid" : "single";
}

/// The layout whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<SensorsBarLayout> sensorsBarLayoutFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allSensorsBarLayouts);
}

}  // namespace varnel
