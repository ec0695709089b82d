/*
 * Drives the measurement tool's runs from session leases. keepFresh checks a request, limits its
 * rate, renews the session's lease and starts a run if none exists. timerFired expires leases,
 * retries, escalates to SIGKILL and leaves when idle, and childExited tells a requested or normal
 * end from a counted failure. Every side effect goes through effects_, and child_, unavailable_,
 * leaving_ and retryPending_ gate startRun so that a second run is never spawned.
 */
#include "EnergyHelper/EnergyRefresher.h"

#include <algorithm>
#include <csignal>

#include "EnergyProtocol/EnergyHelperProtocol.h"

namespace varnel {

EnergyRefresher::EnergyRefresher(Configuration configuration, RefresherEffects& effects,
                                 std::function<ContinuousInstant()> now, bool systemSupported,
                                 std::string helperVersion)
    : configuration_(configuration),
      effects_(effects),
      now_(std::move(now)),
      systemSupported_(systemSupported),
      helperVersion_(std::move(helperVersion)) {}

KeepEnergyCountersFreshReply EnergyRefresher::keepFresh(std::uint64_t session, std::uint32_t protocolVersion,
                                                        bool isConsoleUser) {
    const auto now = now_();
    // Records a Rejected event for the error and returns the matching failure reply.
    const auto refuse = [this](EnergyHelperError error) {
        effects_.record({RefresherEvent::Rejected{error}});
        return KeepEnergyCountersFreshReply::failure(error);
    };
    // These three refusals return before the session's stamp is touched, so they never count
    // toward the rate limit.
    if (protocolVersion != EnergyHelperProtocol::version)
        return refuse(EnergyHelperError::unsupportedProtocol);
    if (!systemSupported_) return refuse(EnergyHelperError::unsupportedSystem);
    if (!isConsoleUser) return refuse(EnergyHelperError::notConsoleUser);
    // The stamp is replaced even when refused, so a session sending faster than the spacing is
    // refused every time.
    const auto previous = lastMessage_.find(session);
    // With a spacing of 1 s, requests at 10.0 s and 10.6 s: the second sees 0.6 s and is refused,
    // and 10.6 s becomes the stamp, so a request at 11.2 s is refused too.
    const bool tooSoon =
        previous != lastMessage_.end() && now - previous->second < configuration_.minMessageSpacing;
    lastMessage_[session] = now;
    if (tooSoon) return refuse(EnergyHelperError::rateLimited);
    if (unavailable_ || leaving_) return refuse(EnergyHelperError::unavailable);

    // Recorded only when the first lease appears, not on renewals.
    if (leases_.empty()) effects_.record({RefresherEvent::Refreshing{}});
    // Each request moves its session's expiry to now plus lease, replacing the earlier one.
    leases_[session] = now + configuration_.lease;
    effects_.cancel(RefresherTimer::idleExit);
    // While a retry is pending, the retry timer starts the run instead.
    if (!child_ && !retryPending_) startRun(now);
    // unavailable_ was false at the check above, so only this call's startRun can have set it.
    if (unavailable_) {
        // The start recorded cannotRun; the refusal is not recorded again.
        leases_.clear();
        effects_.cancel(RefresherTimer::leaseExpiry);
        effects_.schedule(RefresherTimer::idleExit, configuration_.idleExit);
        return KeepEnergyCountersFreshReply::failure(EnergyHelperError::unavailable);
    }
    scheduleLeaseExpiry(now);
    return KeepEnergyCountersFreshReply::ok(helperVersion_, EnergyHelperProtocol::version,
                                            EnergyHelperProtocol::leaseSeconds);
}

void EnergyRefresher::sessionEnded(std::uint64_t session) {
    lastMessage_.erase(session);
    // The run stops only when the erased lease was the last one; a session without a lease changes
    // nothing else.
    if (leases_.erase(session) != 0 && leases_.empty()) stopForNoLease();
}

void EnergyRefresher::childExited(pid_t pid, ChildExit exit) {
    // A report for a pid other than the current child is ignored.
    if (!child_ || child_->pid != pid) return;
    const auto now = now_();
    const auto started = child_->started;
    child_.reset();
    if (signaled_.erase(pid) != 0) {
        // The refresher ended it: never a failure.
        if (leaving_)
            effects_.leave();
        else if (!leases_.empty())
            startRun(now);
        return;
    }
    // Exactly 0.9 of the expected run, compared strictly.
    const bool tooShort = (now - started) * 10 < configuration_.expectedRun * 9;
    const bool failed = exit.kind == ChildExit::Kind::signaled || exit.value != 0 || tooShort;
    if (!failed) {
        if (!leases_.empty()) startRun(now);
        return;
    }
    // Failures older than failureWindow are dropped first, so count covers the window including
    // this one.
    std::erase_if(failures_,
                  [&](ContinuousInstant failure) { return now - failure >= configuration_.failureWindow; });
    failures_.push_back(now);
    const auto count = static_cast<int>(failures_.size());
    effects_.record({RefresherEvent::Ended{exit, count}});
    // With maxFailures 3, the first two failures in the window schedule a retry if a lease
    // remains, and the third gives up.
    if (count < configuration_.maxFailures) {
        if (!leases_.empty()) {
            retryPending_ = true;
            effects_.schedule(RefresherTimer::retry, configuration_.retryDelay);
        }
        return;
    }
    // Nothing here clears unavailable_, so every later request is refused as unavailable until the
    // idle exit.
    unavailable_ = true;
    effects_.record({RefresherEvent::GaveUp{}});
    effects_.cancel(RefresherTimer::retry);
    retryPending_ = false;
    leases_.clear();
    effects_.cancel(RefresherTimer::leaseExpiry);
    effects_.schedule(RefresherTimer::idleExit, configuration_.idleExit);
}

void EnergyRefresher::timerFired(RefresherTimer timer) {
    const auto now = now_();
    switch (timer) {
        case RefresherTimer::leaseExpiry:
            // An expiry equal to now counts as expired.
            std::erase_if(leases_, [&](const auto& lease) { return lease.second <= now; });
            if (leases_.empty())
                stopForNoLease();
            else
                scheduleLeaseExpiry(now);
            return;
        case RefresherTimer::kill:
            // Only a run sent SIGTERM and not yet reaped is killed; when leaving, the daemon
            // leaves now even if that run has not been reaped.
            if (child_ && signaled_.contains(child_->pid)) effects_.signal(child_->pid, SIGKILL);
            if (leaving_) effects_.leave();
            return;
        case RefresherTimer::retry:
            // Cleared first, so that later requests can start runs again even when no run starts
            // here.
            retryPending_ = false;
            if (!leases_.empty() && !child_) startRun(now);
            return;
        case RefresherTimer::idleExit:
            // A stale firing while a lease exists does nothing.
            if (!leases_.empty()) return;
            if (child_) effects_.signal(child_->pid, SIGKILL);
            effects_.leave();
            return;
    }
}

void EnergyRefresher::stop(StopReason reason) {
    // A second stop, such as SIGTERM after a sleep stop, is ignored.
    if (leaving_) return;
    leaving_ = true;
    leases_.clear();
    effects_.cancel(RefresherTimer::leaseExpiry);
    effects_.cancel(RefresherTimer::retry);
    effects_.cancel(RefresherTimer::idleExit);
    effects_.record({RefresherEvent::Stopped{reason}});
    // Without a run the daemon leaves now; otherwise it leaves when the signaled run is reaped or
    // the kill timer fires.
    if (!child_) {
        effects_.leave();
        return;
    }
    signalChild(SIGTERM);
}

void EnergyRefresher::startRun(ContinuousInstant now) {
    if (child_ || unavailable_ || leaving_) return;
    const pid_t pid = effects_.spawnChild();
    // A failed spawn makes the refresher unavailable at once, with no failure count or retry.
    if (pid <= 0) {
        unavailable_ = true;
        effects_.record({RefresherEvent::CannotRun{}});
        return;
    }
    child_ = Child{pid, now};
}

void EnergyRefresher::stopForNoLease() {
    effects_.cancel(RefresherTimer::leaseExpiry);
    effects_.cancel(RefresherTimer::retry);
    retryPending_ = false;
    if (child_) {
        effects_.record({RefresherEvent::Stopped{StopReason::noLease}});
        signalChild(SIGTERM);
    }
    effects_.schedule(RefresherTimer::idleExit, configuration_.idleExit);
}

void EnergyRefresher::scheduleLeaseExpiry(ContinuousInstant now) {
    // Callers reach this only with at least one lease, so earliest is a real element; leases
    // ending in 12 s and 30 s arm the timer for 12 s.
    const auto earliest = std::min_element(leases_.begin(), leases_.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
    effects_.schedule(RefresherTimer::leaseExpiry, earliest->second - now);
}

/// Asks the run to end (SIGTERM) and arms SIGKILL after the grace.
void EnergyRefresher::signalChild(int signal) {
    // The pid is marked before signalling so that its exit is taken as requested, not as a
    // failure.
    signaled_.insert(child_->pid);
    effects_.signal(child_->pid, signal);
    effects_.schedule(RefresherTimer::kill, configuration_.killGrace);
}

}  // namespace varnel
