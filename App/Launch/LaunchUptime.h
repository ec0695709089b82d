#pragma once

#include <optional>

#include "Foundation/Clock.h"

namespace varnel {

/// Records the moment of launch on the uptime clock (CLOCK_MONOTONIC, which stops during sleep):
/// the first step of the program's entry. Only the first call records; later calls change nothing.
/// Main thread.
void recordLaunchUptime() noexcept;

/// The uptime recorded at launch, or none before `recordLaunchUptime`. The own-CPU reader measures
/// its start delay from it.
std::optional<Duration> launchUptime() noexcept;

}  // namespace varnel
