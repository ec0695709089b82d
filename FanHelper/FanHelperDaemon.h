#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "FanHelper/HelperFanController.h"
#include "FanHelper/HelperFanControllerEffects.h"
#include "FanHelperProtocol/FanHelperRequest.h"
#include "Foundation/Diagnostics.h"
#include "Foundation/RunLoop.h"
#include "Platform/Service/ConsoleRequests.h"
#include "Platform/Service/ConsoleUser.h"
#include "Platform/Service/OneShotTimers.h"
#include "Platform/Service/PeerLog.h"
#include "Platform/Service/SessionServer.h"
#include "Platform/Service/SleepWatcher.h"

namespace varnel {

/// The fan helper's daemon around its controller: one run loop carries the sessions, the
/// termination signal and the controller's timers, so their events never overlap; the controller
/// lives behind a mutex that each of them holds for its whole work. Whether a peer sits at the
/// console is answered from logind's answers kept (ConsoleWatch) or asked without waiting: the loop
/// and the other sessions go on meanwhile, a session's later requests wait behind its own, and a
/// question logind leaves unanswered for `ConsoleWatch::patience` changes nothing and is answered
/// `rateLimited` (the application tries again), its log line saying that logind did not answer. It
/// implements the controller's effects: timers on the loop (2 s leeway at
/// most), one log line per event, and leaving ("leaving", status 0). The lines of a run that any
/// connection can cause ("started", a confirmed restore, "leaving") are limited as the service's
/// lifecycle lines (PeerLog::lifecycle).
class FanHelperDaemon final : public HelperFanControllerEffects {
public:
    /// `smc` outlives the daemon; `log` receives the controller's and the daemon's lines.
    FanHelperDaemon(RunLoop& loop, FanSMC& smc, Diagnostics log, std::string version, std::string chip,
                    std::optional<FanWriteProcedure> procedure);
    ~FanHelperDaemon() override;

    /// Discovery and the restore of the start, with the lock held (all `--restore-automatic` does).
    /// False when a fan could not be confirmed automatic. A `retry` of an earlier daemon's restore
    /// that was not confirmed logs only its success.
    bool discover(bool retry = false);
    /// Keeps the limits of the lines peers cause in the file at `path`, across the helper's
    /// processes (PeerLog::keepIn).
    std::expected<void, std::string> keepLogLimitsIn(const std::string& path) {
        return peerLog_.keepIn(path);
    }
    /// Discovers, then watches `terminationSignal` (a signalfd of SIGTERM), takes the sleep
    /// inhibitor (before sleep: restore, release it, leave) and serves `listener` (taken) for the
    /// executable `application`; the error says what could not start.
    std::expected<void, std::string> start(int listener, int terminationSignal, std::string application);

    void arm(FanTimer timer, Duration delay) override;
    void cancel(FanTimer timer) override;
    void record(const FanLog& log) override;
    [[noreturn]] void leave() override;

private:
    SessionServer::Answer request(std::uint64_t session, const PeerCredentials& peer,
                                  const MessageTree& tree);
    /// The controller's answer to `request`, judged by `console` (logind's answer on its peer).
    SessionServer::Answer handle(std::uint64_t session, const PeerCredentials& peer,
                                 const FanHelperRequest& request, ConsoleAnswer console);
    void sessionEnded(std::uint64_t session);
    /// With the lock taken and kept: every fan back to automatic, `beforeLeaving`, then leave().
    [[noreturn]] void restoreAndLeave(RestoreReason reason, const std::function<void()>& beforeLeaving = {});

    RunLoop& loop_;
    Diagnostics log_;
    // What a peer makes the daemon write, limited per uid.
    PeerLog peerLog_;
    std::mutex mutex_;
    // Guarded by mutex_.
    HelperFanController controller_;
    // The uid whose request the controller handles now: its lines go through the peer log.
    std::optional<uid_t> requester_;
    // Whether the last restore confirmed every fan automatic, and whether only that is logged.
    bool restored_ = true;
    bool retry_ = false;
    OneShotTimers<FanTimer> timers_;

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
