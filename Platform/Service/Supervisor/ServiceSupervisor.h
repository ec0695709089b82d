#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Diagnostics.h"
#include "Foundation/RunLoop.h"
#include "Platform/Service/ConsoleUser.h"
#include "Platform/Service/PeerLog.h"
#include "Platform/Service/SessionServer.h"
#include "Platform/Service/Supervisor/ServiceControlRequest.h"
#include "Platform/Service/Supervisor/ServiceRegistry.h"
#include "Platform/Service/Supervisor/SupervisorConfiguration.h"

namespace varnel {

/// Starts the configured services on demand, as systemd does with a socket unit (`Accept=no`) and
/// its service (`ExecStopPost=`), and answers the application's registration requests.
///
/// For every service the registry has `enabled`, it listens on the service's socket (its folder
/// 0755, the socket 0666). When that socket is readable and no instance runs, it starts one: the
/// socket as descriptor 3 with LISTEN_FDS=1 and LISTEN_PID, standard output and error appended to
/// the service's log, standard input /dev/null, its own session, no blocked or ignored signal, its
/// configured oom_score_adj (its after-end command too), and an environment of PATH (and the
/// supervisor's DBUS_SYSTEM_BUS_ADDRESS, when it has one). It
/// watches the instance by a pidfd; when it ends, however it ends, the service's after-end
/// command runs, and only then is the socket listened on again. After a failed run (an end by a
/// signal or with a status other than 0) the next start waits 250 ms, doubled for each further
/// failure within 30 s; five failed runs within 30 s, or a start that fails, leave the service
/// unserved (its socket removed) until the registry changes next. The lines of ordinary runs (a
/// start, an end with status 0, an after-end command that ended with 0) share one window of
/// `lifecycleLinesPerMinute`; the count of those left out is written when the window is over, or
/// when the supervisor ends.
///
/// A service that is no longer `enabled` (unregistered, refused or forgotten) stops being
/// listened on; a running instance gets SIGTERM, and SIGKILL 30 s later if it is still there.
/// The registry is read again whenever its folder changes, so root's command line takes effect
/// at once.
///
/// The control socket serves the application alone (the helpers' peer check, their limits of
/// sessions and idle time): one framed ServiceControlRequest at a time, answered
/// `{"status": n}`, `{"ok": {}}` or `{"error": code}` (`approveCommand`: `{"approve": [...]}`, root's
/// command line for the service, which anyone may read); a frame that is not such a request ends the
/// session. Registering and unregistering change the registry, so only root or the user at the
/// console may ask for them (`notPermitted` for anyone else); the status is anyone's to read.
/// Unregistering answers once the instance and its after-end command have ended. The loop never
/// waits for the registry's lock: a change that finds it held (by root's command line) is tried
/// again every 20 ms, the loop going on meanwhile, and answered `registryFailed` when the lock
/// is still held after 500 ms; changes are made in the order they were asked for, and one whose
/// session ended is dropped.
///
/// SIGTERM (the signalfd given to `start`): SIGTERM to every instance; once they and their
/// after-end commands have ended, the loop stops. An after-end command still running 30 s after it
/// started or after SIGTERM came, whichever is later, gets SIGTERM.
class ServiceSupervisor {
public:
    ServiceSupervisor(RunLoop& loop, SupervisorConfiguration configuration, const Diagnostics& log);
    ~ServiceSupervisor();
    ServiceSupervisor(const ServiceSupervisor&) = delete;
    ServiceSupervisor& operator=(const ServiceSupervisor&) = delete;

    /// Makes the folders, listens on the control socket, watches the registry and the signalfd,
    /// and listens for the enabled services. The error says what failed.
    std::expected<void, std::string> start(int terminationSignal);

private:
    enum class Phase { inactive, listening, running, afterEnd };
    struct Service {
        const ServiceDefinition* definition = nullptr;
        Phase phase = Phase::inactive;
        int listener = -1;
        WatchID listenerWatch = 0;
        pid_t pid = -1;
        int pidfd = -1;
        WatchID processWatch = 0;
        std::optional<TimerID> killTimer;
        std::optional<TimerID> backoffTimer;
        bool failed = false;
        std::deque<ContinuousInstant> failures;
        std::vector<std::uint64_t> waitingSessions;
    };

    /// A request for a registry change, waiting for the registry's lock.
    struct PendingChange {
        std::uint64_t session = 0;
        ServiceControlRequest request;
        ContinuousInstant since;
    };

    SessionServer::Answer answer(std::uint64_t session, const PeerCredentials& peer,
                                 const ServiceControlRequest& request);
    /// Makes the change `request` asks for and says the answer; none, when the registry's lock is
    /// busy and `mayWait`.
    std::optional<SessionServer::Answer> change(std::uint64_t session, const ServiceControlRequest& request,
                                                bool mayWait);
    void retryChangesLater();
    /// Makes the pending changes in order, answering each, until one finds the lock still busy.
    void retryChanges();
    ServiceStatus status(const std::string& name) const;
    /// Root's command that approves `name` here: this program's own path, "approve", the name, and
    /// the configuration file unless it is the default one.
    std::vector<std::string> approveCommand(const std::string& name) const;
    RegistrationState registrationState(const std::string& name) const;
    Service* service(const std::string& name);

    void registryChanged();
    void reconcile(Service& service, RegistrationState state);
    bool listen(Service& service);
    void closeListener(Service& service);
    void connectionWaiting(Service& service);
    bool launch(Service& service, const std::vector<std::string>& command, bool activated);
    void processEnded(Service& service);
    void stopped(Service& service);
    void stopInstance(Service& service);
    void stopAfterEndLater(Service& service);
    void fail(Service& service, const std::string& why);
    void terminate();
    /// Writes what the windows left out, which would end with the supervisor, and stops the loop.
    void finish();
    bool anyRunning() const;

    RunLoop& loop_;
    SupervisorConfiguration configuration_;
    const Diagnostics& log_;
    // What a peer makes the supervisor write, limited per uid.
    PeerLog peerLog_;
    // The lines of the services' ordinary runs, which anyone causes by connecting; the lines of a
    // run that went wrong are not limited.
    PeerLog runLog_;
    ServiceRegistry registry_;
    std::vector<std::unique_ptr<Service>> services_;
    // logind's answers on the console, kept between requests.
    std::unique_ptr<ConsoleWatch> console_;
    std::unique_ptr<SessionServer> control_;
    std::deque<PendingChange> pendingChanges_;
    std::optional<TimerID> changeTimer_;
    int inotify_ = -1;
    WatchID inotifyWatch_ = 0;
    int terminationSignal_ = -1;
    WatchID signalWatch_ = 0;
    int devNull_ = -1;
    bool terminating_ = false;
};

}  // namespace varnel
