#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "Foundation/RawText.h"
#include "UI/Sensors/SensorTemperatureKind.h"
#include "UI/Values/PaletteColor.h"

namespace varnel {

/// One figure the sensors status item can show. Stored as its raw value, the case name; `id` is
/// the raw value.
enum class SensorsBarItem : std::uint8_t {
    cpu,
    gpu,
    battery,
    ssd,
    fan,
    systemPower,
    cpuPower,
    cpuFrequency,
    fanPercent,
    gpuPower
};

inline constexpr std::array<SensorsBarItem, 10> allSensorsBarItems{
    SensorsBarItem::cpu,      SensorsBarItem::gpu,          SensorsBarItem::battery,
    SensorsBarItem::ssd,      SensorsBarItem::fan,          SensorsBarItem::systemPower,
    SensorsBarItem::cpuPower, SensorsBarItem::cpuFrequency, SensorsBarItem::fanPercent,
    SensorsBarItem::gpuPower};

/// The raw value: the case name.
constexpr std::string_view toString(SensorsBarItem item) noexcept {
    constexpr std::array<std::string_view, allSensorsBarItems.size()> names{
        "cpu",         "gpu",      "battery",      "ssd",        "fan",
        "systemPower", "cpuPower", "cpuFrequency", "fanPercent", "gpuPower"};
    return names[static_cast<std::size_t>(item)];
}

/// The item whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<SensorsBarItem> sensorsBarItemFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allSensorsBarItems);
}

/// The temperature group a temperature item shows; none for the other items.
constexpr std::optional<SensorTemperatureKind> temperatureKind(SensorsBarItem item) noexcept {
    switch (item) {
        case SensorsBarItem::cpu:
            return SensorTemperatureKind::cpu;
        case SensorsBarItem::gpu:
            return SensorTemperatureKind::gpu;
        case SensorsBarItem::battery:
            return SensorTemperatureKind::battery;
        case SensorsBarItem::ssd:
            return SensorTemperatureKind::ssd;
        default:
            return std::nullopt;
    }
}

/// The palette colour of the item's figure when the bar is coloured.
constexpr PaletteColor barColor(SensorsBarItem item) noexcept {
    constexpr std::array<PaletteColor, allSensorsBarItems.size()> colors{
        PaletteColor::iris,  PaletteColor::amber, PaletteColor::sprout, PaletteColor::lagoon,
        PaletteColor::slate, PaletteColor::coral, PaletteColor::iris,   PaletteColor::iris,
        PaletteColor::slate, PaletteColor::amber};
    return colors[static_cast<std::size_t>(item)];
}

/// The widest text the item's figure can show in a pair or a labelled column (U+202F where a space
/// shows), which fixes the slot's width.
constexpr std::string_view widthTemplate(SensorsBarItem item) noexcept {
    constexpr std::array<std::string_view, allSensorsBarItems.size()> templates{
        "188°",       "188°",       "188°",         "188°",       "8888",
        "188\u202FW", "188\u202FW", "888\u202FMHz", "100\u202F%", "188\u202FW"};
    return templates[static_cast<std::size_t>(item)];
}

/// The width rank that picks the widest template when items share a slot: temperatures 0, `fan` 1,
/// the powers and `fanPercent` 2, `cpuFrequency` 3.
constexpr int widthRank(SensorsBarItem item) noexcept {
    constexpr std::array<int, allSensorsBarItems.size()> ranks{0, 0, 0, 0, 1, 2, 2, 3, 2, 2};
    return ranks[static_cast<std::size_t>(item)];
}

/// Whether reading the item costs noticeably more: `cpuPower`, `cpuFrequency`, `gpuPower`.
constexpr bool isExpensive(SensorsBarItem item) noexcept {
    return item == SensorsBarItem::cpuPower || item == SensorsBarItem::cpuFrequency ||
           item == SensorsBarItem::gpuPower;
}

/// Whether the item's figure is read through the energy counters (`cpuPower`, `cpuFrequency`): on
/// a machine without them it is never offered (`offersCPUFrequencyAndPower`).
constexpr bool needsEnergyCounters(SensorsBarItem item) noexcept {
    return item == SensorsBarItem::cpuPower || item == SensorsBarItem::cpuFrequency;
}

/// The localised title the settings list the item by.
std::string title(SensorsBarItem item);
/// The short label over the figure in the labelled style: "FAN" and "SYS" localised, the others
/// fixed ("CPU", "GPU", "BAT", "SSD").
std::string shortLabel(SensorsBarItem item);
/// The localised note on what reading the item costs; none for the items that cost little.
std::optional<std::string> costNote(SensorsBarItem item);
/// The notes of `items` in item order, each distinct note once.
std::vector<std::string> costNotes(std::span<const SensorsBarItem> items);

/// How the sensors status item draws its figures. Stored as its raw value; `id` is the raw value.
enum class SensorsBarStyle : std::uint8_t { labeled, value, thermometer };

inline constexpr std::array<SensorsBarStyle, 3> allSensorsBarStyles{
    SensorsBarStyle::labeled, SensorsBarStyle::value, SensorsBarStyle::thermometer};

/// The raw value: "labeled", "value" or "thermometer".
constexpr std::string_view toString(SensorsBarStyle style) noexcept {
    constexpr std::array<std::string_view, allSensorsBarStyles.size()> names{"labeled", "value",
                                                                             "thermometer"};
    return names[static_cast<std::size_t>(style)];
}

/// The style whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<SensorsBarStyle> sensorsBarStyleFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allSensorsBarStyles);
}

/// The localised title: "Label over value", "Value", "Thermometer and value".
std::string title(SensorsBarStyle style);

}  // namespace varnel
