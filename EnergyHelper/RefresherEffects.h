#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "EnergyProtocol/EnergyHelperError.h"
#include "Foundation/Clock.h"
#include "Foundation/Diagnostics.h"

namespace varnel {

/// The refresher's one-shot timers; at most one of each kind is armed at a time.
enum class RefresherTimer : std::uint8_t { leaseExpiry, kill, retry, idleExit };

/// Why the refresher stops its run; the log shows the case name.
enum class StopReason : std::uint8_t { noLease, sleep, terminated };
std::string_view toString(StopReason reason) noexcept;

/// How one run of the measurement tool ended.
struct ChildExit {
    enum class Kind : std::uint8_t { exited, signaled };
    Kind kind = Kind::exited;
    /// The exit status (exited) or the number of the signal that ended it (signaled).
    std::int32_t value = 0;

    static ChildExit exited(std::int32_t code) { return {Kind::exited, code}; }
    static ChildExit signaled(std::int32_t signal) { return {Kind::signaled, signal}; }

    /// "exited(code: 1)", "signaled(9)".
    std::string description() const;

    friend bool operator==(const ChildExit&, const ChildExit&) = default;
};

/// What the refresher reports to the log, one line per event.
struct RefresherEvent {
    struct Refreshing {
        friend bool operator==(const Refreshing&, const Refreshing&) = default;
    };
    struct Stopped {
        StopReason reason = StopReason::noLease;
        friend bool operator==(const Stopped&, const Stopped&) = default;
    };
    struct Rejected {
        EnergyHelperError error = EnergyHelperError::unavailable;
        friend bool operator==(const Rejected&, const Rejected&) = default;
    };
    struct Ended {
        ChildExit exit;
        int count = 0;
        friend bool operator==(const Ended&, const Ended&) = default;
    };
    struct GaveUp {
        friend bool operator==(const GaveUp&, const GaveUp&) = default;
    };
    struct CannotRun {
        friend bool operator==(const CannotRun&, const CannotRun&) = default;
    };
    using Event = std::variant<Refreshing, Stopped, Rejected, Ended, GaveUp, CannotRun>;

    Event event;

    /// The line written to the log, byte for byte; the lines naming the measurement tool in their
    /// Linux English.
    std::string text() const;
    /// info for refreshing and stopped, warning (the log's default) for rejected, error otherwise.
    DiagnosticLevel level() const noexcept;

    friend bool operator==(const RefresherEvent&, const RefresherEvent&) = default;
};

/// What the refresher does to the world: runs of the measurement tool, signals, its timers, its
/// log and the end of the process. The daemon implements it; every call comes with the daemon's
/// lock held, from inside one of the refresher's entry points.
class RefresherEffects {
public:
    virtual ~RefresherEffects() = default;
    /// Starts one run of the tool and watches it; its process id, or -1 when the tool cannot run.
    virtual pid_t spawnChild() = 0;
    /// Sends `signal` (SIGTERM or SIGKILL) to the run `pid`.
    virtual void signal(pid_t pid, int signal) = 0;
    /// Arms `timer` to fire once after `delay` (a negative one counts as 0), replacing one of that
    /// kind that is armed.
    virtual void schedule(RefresherTimer timer, Duration delay) = 0;
    /// Disarms `timer`; nothing when it is not armed.
    virtual void cancel(RefresherTimer timer) = 0;
    /// Writes the event's log line.
    virtual void record(const RefresherEvent& event) = 0;
    /// Writes "leaving" and ends the process with status 0. Returns only in tests.
    virtual void leave() = 0;
};

}  // namespace varnel
