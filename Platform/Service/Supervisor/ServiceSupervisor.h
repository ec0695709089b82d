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
#include "Foundation/SerialQueue.h"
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
/// The registry is read again whenever it is replaced or written, so root's command line takes
/// effect at once; a service that failed is served again once another process (root's command
/// line) wrote the registry, never after the supervisor's own writes. A registry that cannot be
/// read serves nothing and is never rewritten: the log says, once for each damage, where its
/// bytes are kept and which answers root gives again (ServiceRegistry). They are copied under the
/// registry's lock: while another root process holds it the damage is looked at again without
/// waiting, and said without a copy once the lock was held for 1 s (then again once it is copied).
///
/// One supervisor per registry: it holds "<registry>.supervisor.lock" (root's alone, its pid
/// written in it) for its life, and another that finds it held refuses to start, naming it.
///
/// The control socket serves the application alone (the helpers' peer check, their limits of
/// sessions and idle time): one framed ServiceControlRequest at a time, answered
/// `{"status": n}`, `{"ok": {}}` or `{"error": code}` (`approveCommand`: `{"approve": [...]}`, root's
/// command line for the service, which anyone may read); a frame that is not such a request ends the
/// session. Registering and unregistering change the registry, so only root or the user at the
/// console may ask for them (`notPermitted` for anyone else); the status is anyone's to read.
/// Whether a peer sits at the console is answered from logind's answers kept (ConsoleWatch) or
/// asked without waiting: the loop goes on meanwhile, and a question logind leaves unanswered
/// for `ConsoleWatch::patience` is answered `consoleUnanswered`. A request that changes nothing
/// writes nothing; one that does is written by a thread of its own, so that neither the loop nor
/// root's requests wait for the disk, and the changes of peers other than root are written at
/// most every 100 ms. Unregistering answers once the instance and its after-end command have
/// ended. The loop never waits for the registry's lock: a change that finds it held (by root's
/// command line) is tried again every 20 ms, and answered `registryFailed` when it is still
/// held, or still waits for its turn, 500 ms after it was asked; changes are made in the order
/// they were allowed, and one whose session ended is dropped. Every line a peer other than root
/// can cause is limited per uid (PeerLog).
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

    /// A request for a registry change: waiting for logind's answer on its peer, for its turn, or
    /// for its write.
    struct PendingChange {
        // Tells the changes waiting for logind apart.
        std::uint64_t token = 0;
        std::uint64_t session = 0;
        PeerCredentials peer;
        ServiceControlRequest request;
        ContinuousInstant since;
    };
    /// What a change comes to on the loop: its answer, or the state to write.
    struct Step {
        std::optional<SessionServer::Answer> answer;
        RegistrationState write = RegistrationState::notRegistered;
    };

    SessionServer::Answer answer(std::uint64_t session, const PeerCredentials& peer,
                                 const ServiceControlRequest& request);
    /// logind's answer on the peer of the change `token`.
    void consoleAnswered(std::uint64_t token, ConsoleAnswer answer);
    /// A change root or the user at the console asked for: answered now when it can be, else
    /// lined up (answered later).
    SessionServer::Answer admit(std::uint64_t session, const PeerCredentials& peer,
                                const ServiceControlRequest& request);
    /// The answer `change` gets from the registry as it reads now, or the write it needs.
    Step decide(const PendingChange& change);
    /// Stops the instance of the service `change` unregistered; its answer (none while the
    /// instance or its after-end command runs: they answer it when they end).
    SessionServer::Answer unregistered(const PendingChange& change);
    /// Makes the changes lined up, in order, answering each, until one waits for its write, its
    /// turn or the lock; `first`: what the first comes to, when the caller decided it already
    /// (and must not be answered from here: it is the caller's own session's).
    void makeChanges(std::optional<Step> first = std::nullopt);
    void makeChangesAt(ContinuousInstant at);
    /// Hands the first change lined up to the writer, which records `state` under the lock.
    void writeOut(RegistrationState state);
    /// The writer's outcome for the change out (on the loop).
    void written(std::expected<RegistryChange, RegistryFailure> outcome);
    /// Says why `change` was not made (`why`, a line limited per uid) and answers `code`.
    SessionServer::Answer refuse(const PendingChange& change, DiagnosticLevel level, const std::string& why,
                                 std::uint64_t code);
    /// Holds "<registry>.supervisor.lock" for the supervisor's life; the error names the holder.
    std::expected<void, std::string> holdSupervisorLock();
    ServiceStatus status(const std::string& name) const;
    /// Root's command that approves `name` here: this program's own path, "approve", the name, and
    /// the configuration file unless it is the default one.
    std::vector<std::string> approveCommand(const std::string& name) const;
    RegistrationState registrationState(const std::string& name) const;
    Service* service(const std::string& name);

    /// Reads the registry again and serves what it allows.
    void registryChanged();
    /// Says, once for each damage, that the registry cannot be read, where its bytes are kept and
    /// how root recovers; while another root process holds the lock its bytes are copied under,
    /// looks again later.
    void reportDamage();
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
    // Changes whose peer logind is asked about, in the order asked.
    std::deque<PendingChange> awaitingConsole_;
    std::uint64_t nextToken_ = 1;
    // Changes allowed, in order; the one whose write is out.
    std::deque<PendingChange> pendingChanges_;
    std::optional<PendingChange> writing_;
    std::optional<TimerID> changeTimer_;
    // The earliest time the next change of a peer other than root is written.
    ContinuousInstant nextPeerWrite_{};
    // The registry as this supervisor last wrote it (its inode number): a change to it is its own.
    std::optional<ino_t> ownWrite_;
    // The registry changed while a write was out: read again once it is in.
    bool registryDirty_ = false;
    // What was last said of a registry that cannot be read; empty while it can.
    std::string reportedDamage_;
    // Looks at a damaged registry again while another root process holds its lock, and since when
    // it has found it held.
    std::optional<TimerID> damageTimer_;
    std::optional<ContinuousInstant> damageLockBusySince_;
    int supervisorLock_ = -1;
    int inotify_ = -1;
    WatchID inotifyWatch_ = 0;
    int terminationSignal_ = -1;
    WatchID signalWatch_ = 0;
    int devNull_ = -1;
    bool terminating_ = false;
    // False once the supervisor is gone, for what the writer posts to the loop.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Writes the registry's changes (an fsync each), off the loop.
    std::unique_ptr<SerialQueue> writer_;
};

}  // namespace varnel
