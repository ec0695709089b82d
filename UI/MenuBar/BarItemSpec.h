#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>
#include "Foundation/Hash.h"
#include "UI/Values/ModuleKind.h"

namespace varnel {

/// One wanted status item: the item of one module, or the combined item with the modules it
/// draws, in order. Equal and hashed by case and modules.
class BarItemSpec {
public:
    static BarItemSpec module(ModuleKind kind) { return BarItemSpec(false, {kind}); }
    static BarItemSpec combined(std::vector<ModuleKind> kinds) { return BarItemSpec(true, std::move(kinds)); }

    bool isCombined() const noexcept { return combined_; }
    /// The one kind of a module item, or the combined item's list.
    const std::vector<ModuleKind>& modules() const noexcept { return modules_; }

    friend bool operator==(const BarItemSpec&, const BarItemSpec&) = default;

private:
    BarItemSpec(bool combined, std::vector<ModuleKind> kinds)
        : combined_(combined), modules_(std::move(kinds)) {}

    bool combined_;
    std::vector<ModuleKind> modules_;
};

}  // namespace varnel

template <>
struct std::hash<varnel::BarItemSpec> {
    std::size_t operator()(const varnel::BarItemSpec& spec) const noexcept {
        std::size_t seed = spec.isCombined() ? 1 : 0;
        for (varnel::ModuleKind kind : spec.modules())
            seed = varnel::hashValues(seed, varnel::index(kind));
        return seed;
    }
};
