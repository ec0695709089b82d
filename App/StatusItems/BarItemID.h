#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "UI/Values/ModuleKind.h"

namespace varnel {

/// Identifies one of the application's status items: a module's own item, or the one combined
/// item (whatever modules it shows). Equal and hashed by case and module.
struct BarItemID {
    /// The module of a module's item; none for the combined item.
    std::optional<ModuleKind> kind;

    static constexpr BarItemID module(ModuleKind of) noexcept { return BarItemID{of}; }
    static constexpr BarItemID combined() noexcept { return BarItemID{std::nullopt}; }
    constexpr bool isCombined() const noexcept { return !kind.has_value(); }

    friend bool operator==(const BarItemID&, const BarItemID&) = default;
};

/// "cpu", "memory", … for a module's item, "combined" for the combined item.
inline std::string toString(BarItemID id) {
    return id.kind ? std::string(toString(*id.kind)) : std::string("combined");
}

}  // namespace varnel

template <>
struct std::hash<varnel::BarItemID> {
    std::size_t operator()(const varnel::BarItemID& id) const noexcept {
        return id.kind ? varnel::index(*id.kind) + 1 : 0;
    }
};
