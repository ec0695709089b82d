#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "Foundation/Clock.h"

namespace varnel {

/// What the process and its sampling thread have spent up to one instant; the difference of two
/// marks is the cost of what ran between them.
struct SamplingCostMark {
    ContinuousInstant instant{};
    /// User plus system processor time of the whole process.
    Duration processCPU{};
    /// The sampling thread's voluntary context switches: each time it went to sleep, so each
    /// wake-up after the first. Absent when the thread was not found.
    std::optional<std::uint64_t> threadWakeups;
    /// The times the scheduler took the processor from the sampling thread while it could run.
    std::optional<std::uint64_t> threadPreemptions;
    /// The processor time the sampling thread has run (/proc/<pid>/task/<tid>/schedstat).
    std::optional<Duration> threadCPU;

    /// The mark now, for the process's thread named `threadName` (the first one, in the order
    /// /proc/self/task lists them).
    static SamplingCostMark now(std::string_view threadName);
};

/// The context-switch counts in the text of /proc/<pid>/task/<tid>/status: "voluntary_ctxt_switches"
/// and "nonvoluntary_ctxt_switches"; either is absent when its line is missing or malformed.
struct ContextSwitches {
    std::optional<std::uint64_t> voluntary;
    std::optional<std::uint64_t> nonvoluntary;
};
ContextSwitches parseContextSwitches(std::string_view status) noexcept;

}  // namespace varnel
