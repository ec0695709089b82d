#pragma once

#include <array>
#include <initializer_list>
#include <optional>
#include <utility>

#include "Core/Samples/Demand.h"
#include "Core/Samples/ModuleID.h"

namespace varnel {

/// A map from module to demand with a fixed slot per module: copying, comparing and looking up
/// never allocate. An entry may hold an empty demand; that is still an entry.
class DemandMap {
public:
    constexpr DemandMap() noexcept = default;
    constexpr DemandMap(std::initializer_list<std::pair<ModuleID, Demand>> entries) noexcept {
        for (const auto& [module, demand] : entries)
            set(module, demand);
    }

    constexpr bool contains(ModuleID module) const noexcept { return modules_.contains(module); }
    /// The module's demand, or nullopt when the module has no entry.
    constexpr std::optional<Demand> find(ModuleID module) const noexcept {
        if (!contains(module)) return std::nullopt;
        return values_[index(module)];
    }
    /// The module's demand, or the empty demand when the module has no entry.
    constexpr Demand valueOr(ModuleID module) const noexcept { return values_[index(module)]; }

    /// Creates or replaces the module's entry.
    constexpr void set(ModuleID module, Demand demand) noexcept {
        modules_.insert(module);
        values_[index(module)] = demand;
    }
    /// Adds `demand` to the module's entry (the union), creating the entry when it is missing.
    constexpr void add(ModuleID module, Demand demand) noexcept { set(module, valueOr(module) | demand); }
    constexpr void erase(ModuleID module) noexcept {
        modules_.remove(module);
        values_[index(module)] = Demand();
    }

    /// The modules that have an entry.
    constexpr ModuleSet modules() const noexcept { return modules_; }
    constexpr bool isEmpty() const noexcept { return modules_.isEmpty(); }
    constexpr std::size_t size() const noexcept { return modules_.size(); }

    /// Equal when both have the same modules with equal demands (a missing entry's slot is
    /// always the empty demand, so comparing every slot is enough).
    friend constexpr bool operator==(const DemandMap&, const DemandMap&) noexcept = default;

private:
    ModuleSet modules_;
    std::array<Demand, moduleCount> values_{};
};

}  // namespace varnel
