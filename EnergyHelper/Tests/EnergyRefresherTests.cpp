// The refresher on a virtual clock with effects that record every call and fire the timers the
// refresher armed as the clock passes their deadlines, as the daemon's loop would.
#include "EnergyHelper/EnergyRefresher.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "EnergyProtocol/EnergyHelperProtocol.h"

namespace varnel {
namespace energy_refresher_tests {

using namespace std::chrono_literals;
using Reply = KeepEnergyCountersFreshReply;
using Error = EnergyHelperError;

const Reply ok = Reply::ok("1.2", 1, 30);
Reply failure(Error error) { return Reply::failure(error); }

/// Records every effect as one line ("spawn 100", "signal 100 15", "log <3>…", "leave") and keeps
/// the armed timers with their deadlines on the virtual clock.
class Rig : public RefresherEffects {
public:
    explicit Rig(bool supported = true)
        : refresher(
              EnergyRefresher::Configuration{}, *this, [this] { return now; }, supported, "1.2") {}

    pid_t spawnChild() override {
        if (!spawnWorks) {
            calls.push_back("spawn failed");
            return -1;
        }
        const pid_t pid = nextPid++;
        calls.push_back("spawn " + std::to_string(pid));
        return pid;
    }
    void signal(pid_t pid, int number) override {
        calls.push_back("signal " + std::to_string(pid) + " " + std::to_string(number));
    }
    void schedule(RefresherTimer timer, Duration delay) override {
        timers[timer] = now + std::max(delay, Duration(0));
    }
    void cancel(RefresherTimer timer) override { timers.erase(timer); }
    void record(const RefresherEvent& event) override {
        const char* prefix = event.level() == DiagnosticLevel::info      ? "<6>"
                             : event.level() == DiagnosticLevel::warning ? "<5>"
                                                                         : "<3>";
        calls.push_back("log " + std::string(prefix) + event.text());
    }
    void leave() override {
        calls.push_back("leave");
        left = true;
    }

    /// Moves the clock by `step`, firing each timer that falls due on the way, in deadline order.
    void advance(Duration step) {
        const auto end = now + step;
        while (!left) {
            auto due = timers.end();
            for (auto it = timers.begin(); it != timers.end(); ++it)
                if (it->second <= end && (due == timers.end() || it->second < due->second)) due = it;
            if (due == timers.end()) break;
            const auto timer = due->first;
            now = due->second;
            timers.erase(due);
            refresher.timerFired(timer);
        }
        now = end;
    }

    Reply ask(std::uint64_t session, std::uint32_t version = 1, bool console = true) {
        return refresher.keepFresh(session, version, console);
    }
    void exit(pid_t pid, ChildExit how) { refresher.childExited(pid, how); }
    std::optional<Duration> armed(RefresherTimer timer) const {
        const auto found = timers.find(timer);
        return found == timers.end() ? std::nullopt : std::optional(found->second - now);
    }
    /// The calls since the last look.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    ContinuousInstant now{std::chrono::hours(1)};
    std::map<RefresherTimer, ContinuousInstant> timers;
    std::vector<std::string> calls;
    bool spawnWorks = true;
    bool left = false;
    pid_t nextPid = 100;
    EnergyRefresher refresher;
};

using Calls = std::vector<std::string>;

/// Moves the clock by `span` while session 1 renews its lease every 8 s at most.
void advanceRenewing(Rig& rig, Duration span) {
    for (; span > 8s; span -= 8s) {
        rig.advance(8s);
        rig.ask(1);
    }
    rig.advance(span);
}
const std::string refreshing = "log <6>refreshing the energy counters";
std::string rejected(std::string_view error) { return "log <5>request rejected: " + std::string(error); }
std::string ended(std::string_view exit, int count) {
    return "log <3>varnel-energy-sampler ended unexpectedly: " + std::string(exit) + ", " +
           std::to_string(count) + " in 5 min";
}
const std::string gaveUp = "log <3>3 failures in 5 min: not relaunching until the daemon exits";
const std::string cannotRun =
    "log <3>varnel-energy-sampler cannot run here (missing, not trusted, or spawn failed)";

TEST(EnergyRefresherTests, EventTextsAndLevels) {
    const struct {
        RefresherEvent event;
        DiagnosticLevel level;
        const char* text;
    } cases[] = {
        {{RefresherEvent::Refreshing{}}, DiagnosticLevel::info, "refreshing the energy counters"},
        {{RefresherEvent::Stopped{StopReason::noLease}}, DiagnosticLevel::info, "stopped: noLease"},
        {{RefresherEvent::Stopped{StopReason::sleep}}, DiagnosticLevel::info, "stopped: sleep"},
        {{RefresherEvent::Stopped{StopReason::terminated}}, DiagnosticLevel::info, "stopped: terminated"},
        {{RefresherEvent::Rejected{Error::notConsoleUser}},
         DiagnosticLevel::warning,
         "request rejected: notConsoleUser"},
        {{RefresherEvent::Ended{ChildExit::exited(1), 2}},
         DiagnosticLevel::error,
         "varnel-energy-sampler ended unexpectedly: exited(code: 1), 2 in 5 min"},
        {{RefresherEvent::Ended{ChildExit::signaled(9), 3}},
         DiagnosticLevel::error,
         "varnel-energy-sampler ended unexpectedly: signaled(9), 3 in 5 min"},
        {{RefresherEvent::GaveUp{}},
         DiagnosticLevel::error,
         "3 failures in 5 min: not relaunching until the daemon exits"},
        {{RefresherEvent::CannotRun{}},
         DiagnosticLevel::error,
         "varnel-energy-sampler cannot run here (missing, not trusted, or spawn failed)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.event.text(), c.text);
        EXPECT_EQ(c.event.level(), c.level) << c.text;
    }
}

TEST(EnergyRefresherTests, RefusalsComeInOrderAndChangeNothing) {
    struct Case {
        const char* name;
        bool supported;
        std::uint32_t version;
        bool console;
        Error error;
    };
    const Case cases[] = {
        {"protocol 2 from a console user on a supported system", true, 2, true, Error::unsupportedProtocol},
        {"protocol 0 on an unsupported system", false, 0, false, Error::unsupportedProtocol},
        {"unsupported system without a console user", false, 1, false, Error::unsupportedSystem},
        {"nobody at the console", true, 1, false, Error::notConsoleUser},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.supported);
        EXPECT_EQ(rig.ask(1, c.version, c.console), failure(c.error));
        EXPECT_EQ(rig.take(), (Calls{rejected(toString(c.error))}));
        EXPECT_TRUE(rig.timers.empty());
        // These refusals do not touch the session's stamp: a good request right after is granted.
        if (c.supported) {
            rig.advance(100ms);
            EXPECT_EQ(rig.ask(1), ok);
        }
    }
}

TEST(EnergyRefresherTests, TheFirstGrantStartsARunAndLaterGrantsWriteNothing) {
    Rig rig;
    EXPECT_EQ(rig.ask(1), ok);
    EXPECT_EQ(rig.take(), (Calls{refreshing, "spawn 100"}));
    EXPECT_EQ(rig.armed(RefresherTimer::leaseExpiry), 30s);
    rig.advance(8s);
    EXPECT_EQ(rig.ask(1), ok);
    EXPECT_EQ(rig.ask(2), ok);
    EXPECT_TRUE(rig.take().empty());
    EXPECT_EQ(rig.armed(RefresherTimer::leaseExpiry), 30s);
    EXPECT_EQ(rig.refresher.leases().size(), 2u);
}

TEST(EnergyRefresherTests, RateLimitKeepsTheNewestStamp) {
    Rig rig;
    EXPECT_EQ(rig.ask(1), ok);
    rig.take();
    rig.advance(500ms);
    EXPECT_EQ(rig.ask(1), failure(Error::rateLimited));
    rig.advance(700ms);
    // 1.2 s after the first, but 0.7 s after the second, whose stamp was kept.
    EXPECT_EQ(rig.ask(1), failure(Error::rateLimited));
    EXPECT_EQ(rig.take(), (Calls{rejected("rateLimited"), rejected("rateLimited")}));
    // Exactly the spacing is enough; another session is not limited by this one.
    rig.advance(1s);
    EXPECT_EQ(rig.ask(1), ok);
    EXPECT_EQ(rig.ask(2), ok);
    // The refused requests did not renew the lease: it runs from the first grant.
    EXPECT_EQ(rig.refresher.leases().at(1), rig.now + 30s);
}

TEST(EnergyRefresherTests, TwoSessionsKeepOneRunUntilTheLastEnds) {
    Rig rig;
    rig.ask(1);
    rig.advance(1s);
    rig.ask(2);
    for (int i = 0; i < 5; ++i) {
        rig.advance(8s);
        EXPECT_EQ(rig.ask(1), ok);
        EXPECT_EQ(rig.ask(2), ok);
    }
    EXPECT_EQ(rig.take(), (Calls{refreshing, "spawn 100"}));
    rig.refresher.sessionEnded(1);
    EXPECT_TRUE(rig.take().empty());
    rig.advance(8s);
    EXPECT_EQ(rig.ask(2), ok);
    rig.refresher.sessionEnded(2);
    EXPECT_EQ(rig.take(), (Calls{"log <6>stopped: noLease", "signal 100 15"}));
    EXPECT_EQ(rig.armed(RefresherTimer::kill), 2s);
    EXPECT_EQ(rig.armed(RefresherTimer::idleExit), 10s);
    // The run ends on SIGTERM: not a failure; the daemon leaves 10 s after the last lease.
    rig.advance(300ms);
    rig.exit(100, ChildExit::exited(0));
    rig.advance(9700ms - 1ns);
    EXPECT_FALSE(rig.left);
    rig.advance(1ns);
    EXPECT_EQ(rig.take(), (Calls{"leave"}));
    EXPECT_TRUE(rig.refresher.failures().empty());
}

TEST(EnergyRefresherTests, LeasesExpireThirtySecondsAfterTheLastGrant) {
    Rig rig;
    rig.ask(1);
    rig.advance(10s);
    rig.ask(2);
    rig.take();
    // Session 1's lease ends at 30 s, session 2's stays; the timer moves to its expiry.
    rig.advance(20s);
    EXPECT_EQ(rig.refresher.leases().size(), 1u);
    EXPECT_EQ(rig.armed(RefresherTimer::leaseExpiry), 10s);
    EXPECT_TRUE(rig.take().empty());
    rig.advance(10s);
    EXPECT_EQ(rig.take(), (Calls{"log <6>stopped: noLease", "signal 100 15"}));
    // A run that ignores SIGTERM gets SIGKILL 2 s later; its end by signal is no failure.
    rig.advance(2s);
    EXPECT_EQ(rig.take(), (Calls{"signal 100 9"}));
    rig.exit(100, ChildExit::signaled(9));
    rig.advance(8s);
    EXPECT_EQ(rig.take(), (Calls{"leave"}));
    EXPECT_TRUE(rig.refresher.failures().empty());
}

TEST(EnergyRefresherTests, HowARunEndedDecidesWhatFollows) {
    struct Case {
        const char* name;
        Duration lasted;
        ChildExit exit;
        bool failure;
    };
    const Case cases[] = {
        {"120 s, status 0", 120s, ChildExit::exited(0), false},
        {"exactly 108 s, status 0", 108s, ChildExit::exited(0), false},
        {"just under 108 s, status 0", 108s - 1ns, ChildExit::exited(0), true},
        {"107 s, status 0", 107s, ChildExit::exited(0), true},
        {"120 s, status 1", 120s, ChildExit::exited(1), true},
        {"120 s, killed by SIGSEGV", 120s, ChildExit::signaled(11), true},
        {"0.1 s, status 15", 100ms, ChildExit::exited(15), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Renewals every 8 s keep the lease while the run goes on.
        rig.ask(1);
        advanceRenewing(rig, c.lasted);
        rig.take();
        rig.exit(100, c.exit);
        if (!c.failure) {
            EXPECT_EQ(rig.take(), (Calls{"spawn 101"}));
            continue;
        }
        EXPECT_EQ(rig.take(), (Calls{ended(c.exit.description(), 1)}));
        EXPECT_TRUE(rig.refresher.retryPending());
        EXPECT_EQ(rig.armed(RefresherTimer::retry), 5s);
        rig.advance(5s);
        EXPECT_EQ(rig.take(), (Calls{"spawn 101"}));
    }
}

TEST(EnergyRefresherTests, ARunTheRefresherEndedIsNoFailure) {
    for (const auto exit : {ChildExit::exited(15), ChildExit::signaled(15), ChildExit::exited(1)}) {
        SCOPED_TRACE(exit.description());
        Rig rig;
        rig.ask(1);
        rig.refresher.sessionEnded(1);
        rig.take();
        // A new lease while the run is ending: the next run starts once its exit is reported.
        rig.advance(1s);
        EXPECT_EQ(rig.ask(2), ok);
        EXPECT_EQ(rig.take(), (Calls{refreshing}));
        rig.exit(100, exit);
        EXPECT_EQ(rig.take(), (Calls{"spawn 101"}));
        EXPECT_TRUE(rig.refresher.failures().empty());
        // A second report of the same run, or one of another process, changes nothing.
        rig.exit(100, exit);
        rig.exit(555, ChildExit::exited(1));
        EXPECT_TRUE(rig.take().empty());
    }
}

TEST(EnergyRefresherTests, ThreeFailuresInFiveMinutesGiveUp) {
    Rig rig;
    rig.ask(1);
    rig.take();
    for (int run = 0; run < 3; ++run) {
        rig.advance(100ms);
        rig.exit(100 + run, ChildExit::exited(0));
        if (run < 2) {
            EXPECT_EQ(rig.take(), (Calls{ended("exited(code: 0)", run + 1)}));
            rig.advance(5s - 1ns);
            EXPECT_TRUE(rig.take().empty());
            rig.advance(1ns);
            EXPECT_EQ(rig.take(), (Calls{"spawn " + std::to_string(101 + run)}));
            rig.ask(1);
        }
    }
    EXPECT_EQ(rig.take(), (Calls{ended("exited(code: 0)", 3), gaveUp}));
    EXPECT_TRUE(rig.refresher.unavailable());
    EXPECT_TRUE(rig.refresher.leases().empty());
    EXPECT_FALSE(rig.armed(RefresherTimer::leaseExpiry));
    EXPECT_EQ(rig.armed(RefresherTimer::idleExit), 10s);
    rig.advance(1s);
    EXPECT_EQ(rig.ask(1), failure(Error::unavailable));
    EXPECT_EQ(rig.ask(2), failure(Error::unavailable));
    EXPECT_EQ(rig.take(), (Calls{rejected("unavailable"), rejected("unavailable")}));
    rig.advance(9s);
    EXPECT_EQ(rig.take(), (Calls{"leave"}));
}

TEST(EnergyRefresherTests, FailuresCountOnlyWithinTheWindow) {
    const struct {
        Duration apart;
        int count;
    } cases[] = {{301s, 1}, {300s, 1}, {300s - 1ns, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.apart.count());
        Rig rig;
        rig.ask(1);
        rig.take();
        rig.advance(10s);
        rig.exit(100, ChildExit::exited(1));
        EXPECT_EQ(rig.take(), (Calls{ended("exited(code: 1)", 1)}));
        // Kept alive by renewals, with the retried run going on.
        advanceRenewing(rig, c.apart);
        rig.take();
        rig.exit(101, ChildExit::exited(1));
        EXPECT_EQ(rig.take(), (Calls{ended("exited(code: 1)", c.count)}));
    }
}

TEST(EnergyRefresherTests, AFailedStartRefusesWithUnavailableOnce) {
    Rig rig;
    rig.spawnWorks = false;
    EXPECT_EQ(rig.ask(1), failure(Error::unavailable));
    EXPECT_EQ(rig.take(), (Calls{refreshing, "spawn failed", cannotRun}));
    EXPECT_TRUE(rig.refresher.leases().empty());
    EXPECT_FALSE(rig.armed(RefresherTimer::leaseExpiry));
    EXPECT_EQ(rig.armed(RefresherTimer::idleExit), 10s);
    // Later requests are refused without another attempt.
    rig.advance(2s);
    EXPECT_EQ(rig.ask(1), failure(Error::unavailable));
    EXPECT_EQ(rig.take(), (Calls{rejected("unavailable")}));
    rig.advance(8s);
    EXPECT_EQ(rig.take(), (Calls{"leave"}));
}

TEST(EnergyRefresherTests, AFailedRelaunchLeavesTheLeasesToExpire) {
    Rig rig;
    rig.ask(1);
    rig.take();
    advanceRenewing(rig, 120s);
    rig.spawnWorks = false;
    rig.exit(100, ChildExit::exited(0));
    EXPECT_EQ(rig.take(), (Calls{"spawn failed", cannotRun}));
    EXPECT_EQ(rig.refresher.leases().size(), 1u);
    rig.advance(5s);
    EXPECT_EQ(rig.ask(1), failure(Error::unavailable));
    // The lease granted at 112 s expires at 142 s; the daemon leaves 10 s later.
    rig.advance(17s);
    EXPECT_EQ(rig.take(), (Calls{rejected("unavailable")}));
    rig.advance(10s);
    EXPECT_EQ(rig.take(), (Calls{"leave"}));
}

TEST(EnergyRefresherTests, StopForSleepOrTermination) {
    for (const auto reason : {StopReason::sleep, StopReason::terminated}) {
        SCOPED_TRACE(toString(reason));
        const std::string stopped = "log <6>stopped: " + std::string(toString(reason));
        // Without a run it leaves at once.
        Rig idle;
        idle.refresher.stop(reason);
        EXPECT_EQ(idle.take(), (Calls{stopped, "leave"}));

        // With a run: SIGTERM, and the exit of the run ends the daemon.
        Rig running;
        running.ask(1);
        running.take();
        running.refresher.stop(reason);
        EXPECT_EQ(running.take(), (Calls{stopped, "signal 100 15"}));
        EXPECT_FALSE(running.armed(RefresherTimer::leaseExpiry));
        EXPECT_FALSE(running.armed(RefresherTimer::idleExit));
        running.refresher.stop(reason == StopReason::sleep ? StopReason::terminated : StopReason::sleep);
        running.advance(1s);
        EXPECT_EQ(running.ask(2), failure(Error::unavailable));
        running.exit(100, ChildExit::exited(0));
        EXPECT_EQ(running.take(), (Calls{rejected("unavailable"), "leave"}));

        // A run that ignores SIGTERM: SIGKILL after 2 s, then leave.
        Rig stubborn;
        stubborn.ask(1);
        stubborn.take();
        stubborn.refresher.stop(reason);
        stubborn.take();
        stubborn.advance(2s);
        EXPECT_EQ(stubborn.take(), (Calls{"signal 100 9", "leave"}));
    }
}

TEST(EnergyRefresherTests, AStaleIdleExitDoesNothingWhileALeaseLives) {
    Rig rig;
    rig.ask(1);
    rig.take();
    rig.refresher.timerFired(RefresherTimer::idleExit);
    EXPECT_TRUE(rig.take().empty());
    EXPECT_FALSE(rig.left);
}

TEST(EnergyRefresherTests, IdleExitKillsARunThatOutlivedItsSIGTERM) {
    Rig rig;
    rig.ask(1);
    rig.refresher.sessionEnded(1);
    rig.take();
    // The kill timer's SIGKILL went unanswered (no exit reported): idleExit kills again and leaves.
    rig.advance(10s);
    EXPECT_EQ(rig.take(), (Calls{"signal 100 9", "signal 100 9", "leave"}));
}

TEST(EnergyRefresherTests, ARetryWaitsAndALostLeaseCancelsIt) {
    Rig rig;
    rig.ask(1);
    rig.advance(1s);
    rig.exit(100, ChildExit::exited(2));
    rig.take();
    // A renewal while the retry waits starts nothing.
    rig.advance(2s);
    EXPECT_EQ(rig.ask(1), ok);
    EXPECT_TRUE(rig.take().empty());
    rig.refresher.sessionEnded(1);
    EXPECT_FALSE(rig.refresher.retryPending());
    EXPECT_FALSE(rig.armed(RefresherTimer::retry));
    EXPECT_EQ(rig.armed(RefresherTimer::idleExit), 10s);
    EXPECT_TRUE(rig.take().empty()) << "no run to stop";
}

}  // namespace energy_refresher_tests
}  // namespace varnel
