#include "App/Launch/LaunchUptime.h"

#include <atomic>

#include "Core/Readers/OwnCPUUsage.h"

namespace varnel {

namespace {
// Nanoseconds of uptime, or -1 while unset; atomic so a reader thread may look at it.
std::atomic<Duration::rep> recorded{-1};
}  // namespace

void recordLaunchUptime() noexcept {
    Duration::rep unset = -1;
    recorded.compare_exchange_strong(unset, OwnCPUUsage::uptime().count());
}

std::optional<Duration> launchUptime() noexcept {
    const Duration::rep value = recorded.load();
    if (value < 0) return std::nullopt;
    return Duration(value);
}

}  // namespace varnel
