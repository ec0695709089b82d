#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The modules of the sampling side, in declaration order (also the order of allModuleIDs).
/// The interface has its own module enumeration, which orders sensors before weather: the two
/// meet only through the module's name (moduleName, moduleIDFromName), never by position or cast.
enum class ModuleID : std::uint8_t { cpu, memory, network, disks, battery, weather, sensors };

inline constexpr std::size_t moduleCount = 7;

/// Every module, in declaration order: weather before sensors.
inline constexpr std::array<ModuleID, moduleCount> allModuleIDs{
    ModuleID::cpu,     ModuleID::memory,  ModuleID::network, ModuleID::disks,
    ModuleID::battery, ModuleID::weather, ModuleID::sensors,
};

/// The modules with a reader built into the sampling worker, a sample record and a history in
/// the metrics store, in this order.
inline constexpr std::array<ModuleID, 5> builtInModuleIDs{
    ModuleID::cpu, ModuleID::memory, ModuleID::network, ModuleID::disks, ModuleID::battery,
};

/// The index of a module in allModuleIDs: the slot of per-module fixed arrays.
constexpr std::size_t index(ModuleID module) noexcept { return static_cast<std::size_t>(module); }

/// The raw text of a module: its case name.
constexpr std::string_view toString(ModuleID module) noexcept {
    constexpr std::array<std::string_view, moduleCount> names{
        "cpu", "memory", "network", "disks", "battery", "weather", "sensors",
    };
    return names[index(module)];
}

/// The module whose raw text equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<ModuleID> moduleIDFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allModuleIDs);
}

/// The name of a module: the word that names the same module on both sides of the system ("cpu",
/// "memory", "network", "disks", "battery", "weather", "sensors"), equal to its raw text. A module
/// kind of the interface converts through it (its moduleKindFromName); the two enumerations order
/// weather and sensors differently, so their positions never convert.
constexpr std::string_view moduleName(ModuleID module) noexcept { return toString(module); }

/// The module named `name` exactly (case-sensitive), or nullopt: the conversion from the name of
/// an interface module kind.
constexpr std::optional<ModuleID> moduleIDFromName(std::string_view name) noexcept {
    return moduleIDFromString(name);
}

/// A set of modules as a bit per module; a plain value, cheap to copy between threads.
class ModuleSet {
public:
    constexpr ModuleSet() noexcept = default;
    constexpr ModuleSet(std::initializer_list<ModuleID> modules) noexcept {
        for (ModuleID module : modules)
            insert(module);
    }

    constexpr bool contains(ModuleID module) const noexcept { return (bits_ >> index(module)) & 1U; }
    constexpr void insert(ModuleID module) noexcept {
        bits_ |= static_cast<std::uint8_t>(1U << index(module));
    }
    constexpr void remove(ModuleID module) noexcept {
        bits_ &= static_cast<std::uint8_t>(~(1U << index(module)));
    }
    constexpr bool isEmpty() const noexcept { return bits_ == 0; }
    constexpr std::size_t size() const noexcept {
        return static_cast<std::size_t>(__builtin_popcount(bits_));
    }
    constexpr std::uint8_t bits() const noexcept { return bits_; }
    /// The set whose members are the given bits (bit i is allModuleIDs[i]).
    static constexpr ModuleSet fromBits(std::uint8_t bits) noexcept {
        ModuleSet set;
        set.bits_ = bits;
        return set;
    }

    friend constexpr bool operator==(ModuleSet, ModuleSet) noexcept = default;

private:
    std::uint8_t bits_ = 0;
};

}  // namespace varnel

template <>
struct std::hash<varnel::ModuleID> {
    std::size_t operator()(varnel::ModuleID module) const noexcept { return varnel::index(module); }
};
