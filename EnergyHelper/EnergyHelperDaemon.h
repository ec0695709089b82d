#pragma once

#include <sys/types.h>

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "EnergyHelper/EnergyRefresher.h"
#include "Foundation/Diagnostics.h"
#include "Foundation/RunLoop.h"
#include "Platform/Service/ConsoleRequests.h"
#include "Platform/Service/ConsoleUser.h"
#include "Platform/Service/OneShotTimers.h"
#include "Platform/Service/PeerLog.h"
#include "Platform/Service/SessionServer.h"
#include "Platform/Service/SleepWatcher.h"

namespace varnel {

/// The energy helper's daemon around its refresher: one run loop carries the sessions, the
/// termination signal, the sleep announcement, the refresher's timers and the watch of the running
/// tool, so their events never overlap; the refresher lives behind a mutex that each of them holds
/// for its whole work. Whether a peer sits at the console is answered from logind's answers kept
/// (ConsoleWatch) or asked without waiting (ConsoleRequests): the loop and the other sessions go on
/// meanwhile, and a question logind leaves unanswered for `ConsoleWatch::patience` grants nothing
/// and is answered `rateLimited` (the application sends its request again), its log line saying
/// that logind did not answer. It implements the
/// refresher's effects: runs of the sampler watched by a pidfd, signals through that pidfd, timers
/// on the loop, one log line per event, and leaving ("leaving", status 0, limited as the service's
/// lifecycle lines: PeerLog::lifecycle).
class EnergyHelperDaemon final : public RefresherEffects {
public:
    /// `sampler` is the tool's path, checked against the trusted-file rule before its first run;
    /// `systemSupported` whether the machine has counters to keep fresh; `log` receives the
    /// refresher's and the daemon's lines.
    EnergyHelperDaemon(RunLoop& loop, Diagnostics log, std::string sampler, bool systemSupported,
                       std::string version);
    ~EnergyHelperDaemon() override;

    /// Keeps the limits of the lines peers cause in the file at `path`, across the helper's
    /// processes (PeerLog::keepIn).
    std::expected<void, std::string> keepLogLimitsIn(const std::string& path) {
        return peerLog_.keepIn(path);
    }

    /// Watches `terminationSignal` (a signalfd of SIGTERM), takes the sleep inhibitor, serves
    /// `listener` (taken) for the executable `application` and arms the idle exit; the error says
    /// what could not start.
    std::expected<void, std::string> start(int listener, int terminationSignal, std::string application);

    pid_t spawnChild() override;
    void signal(pid_t pid, int signal) override;
    void schedule(RefresherTimer timer, Duration delay) override;
    void cancel(RefresherTimer timer) override;
    void record(const RefresherEvent& event) override;
    [[noreturn]] void leave() override;

private:
    struct Run {
        pid_t pid = 0;
        int pidfd = -1;
        WatchID watch = 0;
    };

    SessionServer::Answer request(std::uint64_t session, const PeerCredentials& peer,
                                  const MessageTree& tree);
    /// The refresher's answer to a request of `protocolVersion`, judged by `console` (logind's
    /// answer on its peer).
    SessionServer::Answer handle(std::uint64_t session, const PeerCredentials& peer,
                                 std::uint32_t protocolVersion, ConsoleAnswer console);
    /// Reaps the run `pid` if it ended and reports its exit; nothing when it still runs or is no
    /// longer the watched run.
    void checkExit(pid_t pid);
    /// Stops watching the run (with the lock held).
    void forgetRun();

    RunLoop& loop_;
    Diagnostics log_;
    // What a peer makes the daemon write, limited per uid.
    PeerLog peerLog_;
    std::string sampler_;
    // Whether the machine has counters to keep fresh: a request is refused for it before the
    // console is looked at.
    bool systemSupported_;
    std::mutex mutex_;
    // Guarded by mutex_.
    EnergyRefresher refresher_;
    // The uid whose request the refresher handles now: its lines go through the peer log.
    std::optional<uid_t> requester_;
    OneShotTimers<RefresherTimer> timers_;
    std::optional<Run> run_;
    std::optional<bool> samplerTrusted_;

    int terminationSignal_ = -1;
    WatchID terminationWatch_ = 0;
    // logind's answers on the console, kept between requests.
    std::unique_ptr<ConsoleWatch> console_;
    // The requests judged by logind's answers.
    std::unique_ptr<ConsoleRequests> consoleRequests_;
    std::unique_ptr<SessionServer> server_;
    std::unique_ptr<SleepWatcher> sleep_;
};

}  // namespace varnel
