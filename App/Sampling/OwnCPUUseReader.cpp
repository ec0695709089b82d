/*
 * Starts the application's own CPU measurement only when it is enabled, the user is present and a
 * delay since launch has passed, and turns the running average into a display state. The uptime
 * clock and the current mark are injected, so a caller can drive the timing.
 */
#include "App/Sampling/OwnCPUUseReader.h"

#include <utility>
#include <variant>

namespace varnel {

OwnCPUUseReader::OwnCPUUseReader(Duration launch, bool isEnabled, std::function<Duration()> uptime,
                                 std::function<OwnCPUUsage::Mark()> now)
    : launch_(launch), isEnabled_(isEnabled), uptime_(std::move(uptime)), now_(std::move(now)) {}

void OwnCPUUseReader::sample() {
    if (!isEnabled_ || usage_.hasStarted() || isUserAway_) return;
    // Measured from the launch uptime, not from the first batch, so a batch arriving well after
    // the delay starts measuring at once.
    if (uptime_() - launch_ < OwnCPUUsage::startDelay) return;
    usage_.start(now_());
}

std::optional<OwnCPUUseState> OwnCPUUseReader::read() const {
    if (!isEnabled_) return std::nullopt;
    const OwnCPUUsage::Result result = usage_.average(now_);
    // Any result other than an Average reads as not yet reliable. The fraction is scaled to a
    // percentage, so 0.03 shows as 3.
    if (const auto* average = std::get_if<OwnCPUUsage::Average>(&result))
        return OwnCPUUseState::average(average->fraction * 100, seconds(average->measuredTime));
    return OwnCPUUseState::notYetReliable();
}

void OwnCPUUseReader::setUserAway(bool away) {
    if (away == isUserAway_) return;
    isUserAway_ = away;
    if (isEnabled_) usage_.setActive(!away, now_);
}

}  // namespace varnel
