#include "Core/Readers/OwnCPUUsage.h"

#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <limits>

namespace varnel {

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

// seconds × 10⁹ + nanoseconds, limited to the largest signed 64-bit value; negative parts are 0.
Duration limitedNanoseconds(std::int64_t seconds, std::int64_t nanoseconds) noexcept {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    if (seconds < 0 || nanoseconds < 0) return Duration::zero();
    if (seconds > (largest - nanoseconds) / nanosecondsPerSecond) return Duration(largest);
    return Duration(seconds * nanosecondsPerSecond + nanoseconds);
}

Duration duration(const timeval& value) noexcept {
    return limitedNanoseconds(value.tv_sec, static_cast<std::int64_t>(value.tv_usec) * 1000);
}

}  // namespace

Duration OwnCPUUsage::uptime() noexcept {
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return Duration::zero();
    return uptime(now);
}

Duration OwnCPUUsage::uptime(const timespec& reading) noexcept {
    return limitedNanoseconds(reading.tv_sec, reading.tv_nsec);
}

Duration OwnCPUUsage::cpuTime() noexcept {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return Duration::zero();
    return cpuTime(usage);
}

Duration OwnCPUUsage::cpuTime(const rusage& usage) noexcept {
    const Duration user = duration(usage.ru_utime);
    const Duration system = duration(usage.ru_stime);
    // Both are far below the limit in practice; keep the sum from wrapping all the same.
    if (user > Duration::max() - system) return Duration::max();
    return user + system;
}

}  // namespace varnel
