#pragma once

#include <cstdint>

namespace varnel {

/// The state of a copyable view's "Copied" confirmation: `generation` counts the copies that
/// were confirmed, so a hiding timer of an earlier copy can tell that it is stale; `isShowing`
/// is whether the confirmation is visible. One per copyable view.
struct CopyConfirmation {
    std::int64_t generation = 0;
    bool isShowing = false;

    friend bool operator==(const CopyConfirmation&, const CopyConfirmation&) = default;
};

}  // namespace varnel
