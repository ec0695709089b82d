#pragma once

#include <functional>
#include <optional>

#include "Core/Readers/OwnCPUUsage.h"
#include "UI/Values/OwnCPUUseState.h"

namespace varnel {

/// Measures the application's own average CPU use: it starts at the first full batch at least
/// `OwnCPUUsage::startDelay` after launch while the user is present, and pauses while the user is
/// away. Disabled in measurement runs: it never starts and reads as none. Main thread only.
class OwnCPUUseReader {
public:
    /// `launch` is the launch uptime; `uptime` and `now` read the uptime clock and the current mark
    /// (the real ones by default).
    OwnCPUUseReader(
        Duration launch, bool isEnabled,
        std::function<Duration()> uptime = [] { return OwnCPUUsage::uptime(); },
        std::function<OwnCPUUsage::Mark()> now = [] { return OwnCPUUsage::Mark::now(); });

    /// Called for every full batch: starts measuring when enabled, not yet started, the user is
    /// present and `startDelay` has passed since launch; otherwise does nothing.
    void sample();

    /// The average so far: none while disabled, else not yet reliable or the percentage with the
    /// seconds it covers.
    std::optional<OwnCPUUseState> read() const;

    /// Records whether the user is away; when that changed and the reader is enabled, closes
    /// (away) or opens (present) the measured stretch.
    void setUserAway(bool away);

    bool isEnabled() const noexcept { return isEnabled_; }
    bool isUserAway() const noexcept { return isUserAway_; }
    const OwnCPUUsage& usage() const noexcept { return usage_; }

private:
    OwnCPUUsage usage_;
    Duration launch_;
    bool isEnabled_;
    bool isUserAway_ = false;
    std::function<Duration()> uptime_;
    std::function<OwnCPUUsage::Mark()> now_;
};

}  // namespace varnel
