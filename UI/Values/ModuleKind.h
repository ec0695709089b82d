#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include "Foundation/RawText.h"
#include "UI/Values/MenuBarGraph.h"
#include "UI/Values/MenuBarText.h"

namespace varnel {

/// The monitor modules of the interface, in declaration order (also the order of allModuleKinds).
/// The sampling side has its own module enumeration, which orders weather before sensors: the two
/// meet only through the module's name (moduleName, moduleKindFromName), never by position or
/// cast. Stored by raw value (the "kind" of the module settings).
enum class ModuleKind : std::uint8_t { cpu, memory, network, disks, battery, sensors, weather };

inline constexpr std::size_t moduleKindCount = 7;

/// Every kind, in declaration order.
inline constexpr std::array<ModuleKind, moduleKindCount> allModuleKinds{
    ModuleKind::cpu,     ModuleKind::memory,  ModuleKind::network, ModuleKind::disks,
    ModuleKind::battery, ModuleKind::sensors, ModuleKind::weather,
};

/// The index of a kind in allModuleKinds.
constexpr std::size_t index(ModuleKind kind) noexcept { return static_cast<std::size_t>(kind); }

/// The raw value of a kind: its case name. Also its `id`.
constexpr std::string_view toString(ModuleKind kind) noexcept {
    constexpr std::array<std::string_view, moduleKindCount> names{
        "cpu", "memory", "network", "disks", "battery", "sensors", "weather",
    };
    return names[index(kind)];
}

/// The kind whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<ModuleKind> moduleKindFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allModuleKinds);
}

/// The name of a kind: the word that names the same module on both sides of the system ("cpu",
/// "memory", "network", "disks", "battery", "sensors", "weather"), equal to its raw value. A module
/// of the sampling side converts through it (its moduleIDFromName); the two enumerations order
/// sensors and weather differently, so their positions never convert.
constexpr std::string_view moduleName(ModuleKind kind) noexcept { return toString(kind); }

/// The kind named `name` exactly (case-sensitive), or nullopt: the conversion from the name of a
/// sampling-side module.
constexpr std::optional<ModuleKind> moduleKindFromName(std::string_view name) noexcept {
    return moduleKindFromString(name);
}

/// The localised display title ("CPU & GPU" for cpu, whose module shows both). The seven titles are
/// looked up together at the first request and kept for the life of the process; a later change of
/// language takes effect at the next launch. Safe from any thread.
std::string title(ModuleKind kind);

/// The name of the symbol image that stands for the module.
constexpr std::string_view symbolName(ModuleKind kind) noexcept {
    constexpr std::array<std::string_view, moduleKindCount> names{
        "cpu",  "memorychip",         "arrow.up.arrow.down", "internaldrive",
        "bolt", "thermometer.medium", "cloud.sun",
    };
    return names[index(kind)];
}

/// Whether the module's dropdown has a process list: every kind but sensors and weather.
constexpr bool hasProcessList(ModuleKind kind) noexcept {
    return kind != ModuleKind::sensors && kind != ModuleKind::weather;
}

/// Whether the module keeps a background history: every kind but weather.
constexpr bool hasBackgroundHistory(ModuleKind kind) noexcept { return kind != ModuleKind::weather; }

/// Whether the module's status item is switched on and configured in a settings pane of its own:
/// sensors and weather.
constexpr bool hasOwnBarSettings(ModuleKind kind) noexcept {
    return kind == ModuleKind::sensors || kind == ModuleKind::weather;
}

/// The graph styles the module's status item offers, in picker order (fixed data).
std::span<const MenuBarGraph> availableGraphs(ModuleKind kind) noexcept;

/// The text styles the module's status item offers, in picker order (fixed data).
std::span<const MenuBarText> availableTexts(ModuleKind kind) noexcept;

}  // namespace varnel

template <>
struct std::hash<varnel::ModuleKind> {
    std::size_t operator()(varnel::ModuleKind kind) const noexcept { return varnel::index(kind); }
};
