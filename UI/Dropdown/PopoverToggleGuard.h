#pragma once

#include <chrono>
#include <optional>

#include "Foundation/Clock.h"
#include "UI/Values/ModuleKind.h"

namespace varnel {

/// Keeps the click that closed a dropdown's status item from reopening it: the dropdown closes on
/// the mouse-down elsewhere, and the same click then arrives at the item.
struct PopoverToggleGuard {
    struct Closed {
        ModuleKind kind;
        ContinuousInstant at;
    };
    /// How long after a recorded close a click on the same module is ignored.
    static constexpr std::chrono::milliseconds window{300};

    /// The module whose dropdown was last closed by a recording close, and when.
    std::optional<Closed> lastClosed;

    /// Whether a click on `kind` at `now` is to be ignored: only when the last recorded close was of
    /// `kind` less than 0.3 s before. Uses the record up, whatever the answer, so only the first
    /// check after a close can suppress.
    bool suppresses(ModuleKind kind, ContinuousInstant now) {
        if (!lastClosed) return false;
        const Closed closed = *lastClosed;
        lastClosed.reset();
        return closed.kind == kind && now - closed.at < window;
    }
};

}  // namespace varnel
