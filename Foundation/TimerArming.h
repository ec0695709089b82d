#pragma once

#include <cstdint>

namespace varnel {

/// The one kernel timer an executor arms for all of its waiting timers, computed from their
/// (deadline, leeway) windows in nanoseconds of the continuous clock.
///
/// The deadline is the earliest deadline D. The leeway L = E − D, where E is the smallest
/// deadline + leeway among the windows whose sum fits in 64 bits, so the wake-up never comes
/// later than any waiter allows. When no window's sum fits (every deadline lies so near the end of
/// the clock that adding its leeway overflows), L is 0: waking exactly at D is within every window.
/// The executor re-arms its kernel timer only when (D, L) changes.
class TimerArming {
public:
    /// Takes one waiting timer's window into account.
    constexpr void include(std::uint64_t deadline, std::uint64_t leeway) noexcept {
        if (!hasTimers_ || deadline < deadline_) deadline_ = deadline;
        hasTimers_ = true;
        if (leeway <= UINT64_MAX - deadline) {
            const std::uint64_t end = deadline + leeway;
            if (!hasEnd_ || end < end_) end_ = end;
            hasEnd_ = true;
        }
    }

    /// Whether any window was included; deadline() and leeway() are meaningful only then.
    constexpr bool hasTimers() const noexcept { return hasTimers_; }

    /// D: the earliest deadline.
    constexpr std::uint64_t deadline() const noexcept { return deadline_; }

    /// L: how long after D the wake-up may come.
    constexpr std::uint64_t leeway() const noexcept { return hasEnd_ ? end_ - deadline_ : 0; }

private:
    std::uint64_t deadline_ = 0;
    std::uint64_t end_ = 0;
    bool hasTimers_ = false;
    bool hasEnd_ = false;
};

}  // namespace varnel
