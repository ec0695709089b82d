#pragma once

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <optional>
#include <variant>

#include "Foundation/Clock.h"

namespace varnel {

/// How much processor time the application itself uses on average, counted only over the
/// stretches in which it is active. The application core starts it `startDelay` after launch,
/// opens and closes stretches as the user comes and goes, and asks for the average it shows.
///
/// Time is measured on the uptime clock (CLOCK_MONOTONIC), which stops while the machine is
/// suspended, so sleep is never counted; time while no stretch is open is never counted either. A
/// negative difference between two marks (a clock anomaly, or a processor time that could not be
/// read) counts as zero, so the closed totals never decrease.
///
/// A plain value without locks: its owner confines it to one thread. The current instant comes in
/// as a `now` operation giving a Mark (Mark::now on the real machine), called only when needed.
class OwnCPUUsage {
public:
    /// One reading of the uptime clock and of the process's processor time.
    struct Mark {
        Duration uptime{};  ///< the uptime clock, whole nanoseconds
        Duration cpu{};     ///< user plus system processor time of the whole process

        bool operator==(const Mark&) const = default;

        /// The current mark: the uptime clock first, then the processor time.
        static Mark now() noexcept { return Mark{OwnCPUUsage::uptime(), OwnCPUUsage::cpuTime()}; }
    };

    /// The average fraction of one processor (0.5 is half a core; above 1 is possible) over the
    /// measured time it covers.
    struct Average {
        double fraction = 0;
        Duration measuredTime{};
        bool operator==(const Average&) const = default;
    };
    /// Too little measured time for an average yet.
    struct NotYetReliable {
        Duration measuredTime{};
        Duration requiredTime{};
        bool operator==(const NotYetReliable&) const = default;
    };
    using Result = std::variant<Average, NotYetReliable>;

    /// The time after launch before the application core starts measuring.
    static constexpr Duration startDelay = std::chrono::seconds(60);
    /// The least measured time for an average.
    static constexpr Duration minimumActiveTime = std::chrono::seconds(600);

    /// Begins measuring: the first call opens a stretch at `mark`; later calls do nothing.
    void start(const Mark& mark) {
        if (hasStarted_) return;
        hasStarted_ = true;
        openStretch_ = mark;
    }

    /// Opens a stretch (`active` true) or closes the open one (`active` false). Does nothing
    /// before start, when `active` is true while a stretch is open, or false while none is;
    /// `now` is called only when the call changes something.
    template <typename Now>
    void setActive(bool active, Now&& now) {
        if (!hasStarted_ || active == openStretch_.has_value()) return;
        const Mark mark = now();
        if (active) {
            openStretch_ = mark;
            return;
        }
        closedCPU_ += nonNegative(mark.cpu - openStretch_->cpu);
        closedTime_ += nonNegative(mark.uptime - openStretch_->uptime);
        openStretch_.reset();
    }

    /// The average so far, with the open stretch counted up to `now` (called only while a
    /// stretch is open). Changes nothing. Never an average of less than minimumActiveTime.
    template <typename Now>
    Result average(Now&& now) const {
        Duration cpu = closedCPU_;
        Duration time = closedTime_;
        if (openStretch_) {
            const Mark mark = now();
            cpu += nonNegative(mark.cpu - openStretch_->cpu);
            time += nonNegative(mark.uptime - openStretch_->uptime);
        }
        if (time < minimumActiveTime) return NotYetReliable{time, minimumActiveTime};
        return Average{seconds(cpu) / seconds(time), time};
    }

    /// The uptime clock (CLOCK_MONOTONIC, which stops in suspend) in whole nanoseconds, limited to
    /// the largest signed 64-bit value; the application core reads it once at launch and compares
    /// later readings with it against startDelay.
    static Duration uptime() noexcept;

    /// The process's user plus system processor time; zero when it cannot be read.
    static Duration cpuTime() noexcept;

    /// The uptime clock as `clock_gettime` gave it (`reading`), in whole nanoseconds, limited to
    /// the largest signed 64-bit value; zero for a negative reading.
    static Duration uptime(const timespec& reading) noexcept;

    /// User plus system processor time of a resource usage record (`getrusage`), each seconds and
    /// microseconds; a negative part counts as zero and the sum is limited to Duration::max().
    static Duration cpuTime(const rusage& usage) noexcept;

    Duration closedCPU() const noexcept { return closedCPU_; }
    Duration closedTime() const noexcept { return closedTime_; }
    const std::optional<Mark>& openStretch() const noexcept { return openStretch_; }
    bool hasStarted() const noexcept { return hasStarted_; }

    bool operator==(const OwnCPUUsage&) const = default;

private:
    static constexpr Duration nonNegative(Duration d) noexcept {
        return d < Duration::zero() ? Duration::zero() : d;
    }

    Duration closedCPU_{};
    Duration closedTime_{};
    std::optional<Mark> openStretch_;
    bool hasStarted_ = false;
};

}  // namespace varnel
