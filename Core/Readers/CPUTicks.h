#pragma once

#include <cstdint>
#include <optional>

#include "Core/Samples/CPUSample.h"

namespace varnel {

/// Cumulative processor time of one CPU or of the whole machine, in clock ticks, folded into the
/// four states the readers distinguish. Each counter keeps only its low 32 bits: differences are
/// taken modulo 2³² (see tickDelta), so a counter that passed 2³² still gives its true delta.
struct CPUTicks {
    std::uint32_t user = 0;    ///< user mode, guest time included
    std::uint32_t system = 0;  ///< kernel, interrupts and soft interrupts
    std::uint32_t idle = 0;    ///< idle, waiting for I/O and stolen by the hypervisor
    std::uint32_t nice = 0;    ///< user mode at a lowered priority

    friend bool operator==(const CPUTicks&, const CPUTicks&) = default;
};

/// The ticks of one logical CPU, keyed by the CPU's number as the kernel gives it (CPU numbers
/// have gaps when CPUs are offline, so a position in a list is not a CPU number).
struct CoreTicks {
    std::int64_t id = 0;
    CPUTicks ticks;

    friend bool operator==(const CoreTicks&, const CoreTicks&) = default;
};

/// The ticks a counter advanced from `before` to `now`, modulo 2³². A difference of 2³¹ or more
/// is a counter that went down (the kernel's iowait does, and so the idle figure that holds it)
/// and counts as 0, never as four billion ticks of use.
constexpr std::uint32_t tickDelta(std::uint32_t before, std::uint32_t now) noexcept {
    const std::uint32_t delta = now - before;
    return delta >= 0x8000'0000U ? 0 : delta;
}

/// The tick differences of one interval: user (nice included), system and the whole.
struct TickSpan {
    std::uint64_t user = 0;
    std::uint64_t system = 0;
    std::uint64_t total = 0;
};

constexpr TickSpan tickSpan(const CPUTicks& before, const CPUTicks& now) noexcept {
    TickSpan span;
    span.user = std::uint64_t{tickDelta(before.user, now.user)} + tickDelta(before.nice, now.nice);
    span.system = tickDelta(before.system, now.system);
    span.total = span.user + span.system + tickDelta(before.idle, now.idle);
    return span;
}

/// The split of an interval's time; nullopt when no tick elapsed.
constexpr std::optional<sampling::CPUUsage> usageBetween(const CPUTicks& before,
                                                         const CPUTicks& now) noexcept {
    const TickSpan span = tickSpan(before, now);
    if (span.total == 0) return std::nullopt;
    return sampling::CPUUsage{static_cast<double>(span.user) / static_cast<double>(span.total),
                              static_cast<double>(span.system) / static_cast<double>(span.total)};
}

}  // namespace varnel
