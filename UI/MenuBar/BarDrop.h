#pragma once

#include <optional>
#include "UI/Values/ModuleKind.h"

namespace varnel {

/// Where a module is to be placed in the arrangement.
struct BarDrop {
    /// The module goes in front of the entry of this kind; none: at the end of its group.
    std::optional<ModuleKind> before;
    /// In the combined arrangement, the module becomes an item of its own.
    bool apart = false;

    friend bool operator==(const BarDrop&, const BarDrop&) = default;
};

}  // namespace varnel
