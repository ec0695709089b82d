#pragma once

#include <chrono>
#include <optional>
#include "Foundation/Clock.h"

namespace varnel {

/// Paces the redraw rounds of the menu bar: after a drawn round, the next one is held while less
/// than the minimum interval less a slack has passed, unless it is urgent. A value record.
struct RedrawGate {
    explicit RedrawGate(Duration minimumInterval_ = Duration::zero()) : minimumInterval(minimumInterval_) {}

    /// The least time between two drawn rounds; zero or less holds nothing.
    Duration minimumInterval;
    Duration slack = std::chrono::milliseconds(500);
    /// When the last drawn round was allowed.
    std::optional<ContinuousInstant> lastRound;

    /// True while `at` − `lastRound` < `minimumInterval` − `slack`; false without a last round or
    /// interval.
    bool isHolding(ContinuousInstant at) const {
        if (!lastRound || minimumInterval <= Duration::zero()) return false;
        return at - *lastRound < minimumInterval - slack;
    }
    /// `lastRound` + `minimumInterval`.
    std::optional<ContinuousInstant> holdEnd() const {
        if (!lastRound) return std::nullopt;
        return *lastRound + minimumInterval;
    }
    /// `lastRound` + `minimumInterval` − `slack`: the first instant a round is not held.
    std::optional<ContinuousInstant> holdRelease() const {
        if (!lastRound) return std::nullopt;
        return *lastRound + (minimumInterval - slack);
    }
    /// False, recording nothing, for a round that is not urgent while holding; otherwise records
    /// `at` as the last round and answers true.
    bool allowsRound(ContinuousInstant at, bool urgent) {
        if (!urgent && isHolding(at)) return false;
        lastRound = at;
        return true;
    }
};

}  // namespace varnel
