#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "EnergyHelper/RefresherEffects.h"
#include "EnergyProtocol/KeepEnergyCountersFreshReply.h"
#include "Foundation/Clock.h"

namespace varnel {

/// The core of the energy helper: it keeps exactly one run of the measurement tool going while at
/// least one session holds a lease, grants and renews the leases, tells a normal end of a run from
/// a failure, stops relaunching after repeated failures and decides when the daemon leaves.
///
/// Plain logic: it reads the time through `now` (the continuous clock, CLOCK_BOOTTIME, which keeps
/// counting through suspend) and acts only through `RefresherEffects`. Not thread-safe: the daemon
/// calls every entry point with its one lock held, and each reads `now` once, at its start.
class EnergyRefresher {
public:
    /// Fixed durations and one count; the daemon always uses these values.
    struct Configuration {
        Duration lease = std::chrono::seconds(30);
        Duration expectedRun = std::chrono::seconds(120);
        Duration killGrace = std::chrono::seconds(2);
        Duration idleExit = std::chrono::seconds(10);
        Duration retryDelay = std::chrono::seconds(5);
        Duration failureWindow = std::chrono::seconds(300);
        int maxFailures = 3;
        Duration minMessageSpacing = std::chrono::seconds(1);
    };

    struct Child {
        pid_t pid = 0;
        ContinuousInstant started;
    };

    /// `effects` outlives the refresher.
    EnergyRefresher(Configuration configuration, RefresherEffects& effects,
                    std::function<ContinuousInstant()> now, bool systemSupported, std::string helperVersion);

    /// A decoded request of `session`; the reply to send back.
    KeepEnergyCountersFreshReply keepFresh(std::uint64_t session, std::uint32_t protocolVersion,
                                           bool isConsoleUser);
    /// The session was cancelled or lost.
    void sessionEnded(std::uint64_t session);
    /// The run `pid` ended as `exit` says; called once per reaped run.
    void childExited(pid_t pid, ChildExit exit);
    /// The armed timer of this kind fired (and was disarmed).
    void timerFired(RefresherTimer timer);
    /// The system is about to sleep, or the daemon received SIGTERM.
    void stop(StopReason reason);

    // State, for the daemon and for tests.
    const Configuration& configuration() const noexcept { return configuration_; }
    const std::map<std::uint64_t, ContinuousInstant>& leases() const noexcept { return leases_; }
    const std::optional<Child>& child() const noexcept { return child_; }
    const std::vector<ContinuousInstant>& failures() const noexcept { return failures_; }
    bool retryPending() const noexcept { return retryPending_; }
    bool unavailable() const noexcept { return unavailable_; }
    bool leaving() const noexcept { return leaving_; }

private:
    void startRun(ContinuousInstant now);
    void stopForNoLease();
    void scheduleLeaseExpiry(ContinuousInstant now);
    void signalChild(int signal);

    Configuration configuration_;
    RefresherEffects& effects_;
    std::function<ContinuousInstant()> now_;
    bool systemSupported_;
    std::string helperVersion_;
    std::map<std::uint64_t, ContinuousInstant> leases_;
    std::map<std::uint64_t, ContinuousInstant> lastMessage_;
    std::optional<Child> child_;
    std::set<pid_t> signaled_;
    std::vector<ContinuousInstant> failures_;
    bool retryPending_ = false;
    bool unavailable_ = false;
    bool leaving_ = false;
};

}  // namespace varnel
