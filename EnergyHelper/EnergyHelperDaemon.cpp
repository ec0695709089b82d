#include "EnergyHelper/EnergyHelperDaemon.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "EnergyHelper/SamplerProcess.h"
#include "EnergyProtocol/EnergyHelperProtocol.h"
#include "EnergyProtocol/KeepEnergyCountersFresh.h"
#include "Platform/Service/ServiceSignals.h"
#include "Platform/Service/TrustedFile.h"

namespace varnel {
namespace {

// glibc 2.36's <sys/pidfd.h> lacks C linkage for C++: the system calls themselves.
int openPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
void sendSignal(int pidfd, int number) { syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0); }

constexpr std::string_view invalidMessage = "invalid message: session cancelled";

Duration leewayOf(RefresherTimer timer) {
    return timer == RefresherTimer::kill ? Duration(std::chrono::milliseconds(100))
                                         : Duration(std::chrono::seconds(2));
}

}  // namespace

EnergyHelperDaemon::EnergyHelperDaemon(RunLoop& loop, Diagnostics log, std::string sampler,
                                       bool systemSupported, std::string version)
    : loop_(loop),
      log_(std::move(log)),
      peerLog_(log_),
      sampler_(std::move(sampler)),
      systemSupported_(systemSupported),
      refresher_(
          EnergyRefresher::Configuration{}, *this, [] { return ContinuousClock::now(); }, systemSupported,
          std::move(version)),
      timers_(loop, mutex_, [this](RefresherTimer timer) { refresher_.timerFired(timer); }) {}

EnergyHelperDaemon::~EnergyHelperDaemon() {
    server_.reset();
    consoleRequests_.reset();
    console_.reset();
    sleep_.reset();
    if (terminationWatch_ != 0) loop_.unwatch(terminationWatch_);
    std::scoped_lock lock(mutex_);
    forgetRun();
}

std::expected<void, std::string> EnergyHelperDaemon::start(int listener, int terminationSignal,
                                                           std::string application) {
    terminationSignal_ = terminationSignal;
    terminationWatch_ = loop_.watchReadable(terminationSignal_, [this] {
        if (!readTerminationSignal(terminationSignal_)) return;
        std::scoped_lock lock(mutex_);
        refresher_.stop(StopReason::terminated);
    });
    if (terminationWatch_ == 0) return std::unexpected("the termination signal cannot be watched");
    // The sleep is allowed first, then the run stopped: stopping asks nothing of the hardware.
    sleep_ = std::make_unique<SleepWatcher>(loop_, [this] {
        sleep_->allowSleep();
        std::scoped_lock lock(mutex_);
        refresher_.stop(StopReason::sleep);
    });
    console_ = std::make_unique<ConsoleWatch>(loop_);
    consoleRequests_ = std::make_unique<ConsoleRequests>(
        *console_, peerLog_,
        [this](std::uint64_t session, const MessageTree& reply) { server_->reply(session, reply); });
    SessionServer::Handlers handlers;
    handlers.request = [this](std::uint64_t session, const PeerCredentials& peer, const MessageTree& tree) {
        return request(session, peer, tree);
    };
    handlers.invalid = [this](std::uint64_t, const PeerCredentials& peer) {
        peerLog_.warning(peer.uid, invalidMessage);
    };
    handlers.refused = [this](const PeerRefusal& refusal) {
        peerLog_.warning(refusal.uid, refusalText(refusal));
    };
    // Root and the user at the console keep their room whatever other users hold (asked only once
    // the room is full, without waiting for logind).
    handlers.privileged = [this](uid_t uid, std::function<void(bool)> later) {
        return consoleRequests_->privileged(uid, std::move(later));
    };
    // A lease watches its session, and logind's patience a session waiting for an answer.
    handlers.holding = [this](std::uint64_t session) {
        if (consoleRequests_->waiting(session)) return true;
        std::scoped_lock lock(mutex_);
        return refresher_.leases().contains(session);
    };
    handlers.ended = [this](std::uint64_t session) {
        consoleRequests_->sessionEnded(session);
        std::scoped_lock lock(mutex_);
        refresher_.sessionEnded(session);
    };
    server_ = std::make_unique<SessionServer>(loop_, listener, std::move(application), std::move(handlers));
    if (!server_->start()) return std::unexpected("the listening socket cannot be watched");
    std::scoped_lock lock(mutex_);
    schedule(RefresherTimer::idleExit, refresher_.configuration().idleExit);
    return {};
}

SessionServer::Answer EnergyHelperDaemon::request(std::uint64_t session, const PeerCredentials& peer,
                                                  const MessageTree& tree) {
    const auto decoded = KeepEnergyCountersFresh::fromMessage(tree);
    if (!decoded) {
        peerLog_.warning(peer.uid, invalidMessage);
        return SessionServer::Answer::cancel();
    }
    // A request of another protocol, or on a machine without counters, is refused before the
    // console is looked at. logind is asked without waiting: the loop, the other sessions and the
    // timers go on meanwhile.
    const bool asks = decoded->protocolVersion == EnergyHelperProtocol::version && systemSupported_;
    return consoleRequests_->request(
        session, peer, asks,
        [this, session, peer, version = decoded->protocolVersion](ConsoleAnswer console) {
            return handle(session, peer, version, console);
        });
}

SessionServer::Answer EnergyHelperDaemon::handle(std::uint64_t session, const PeerCredentials& peer,
                                                 std::uint32_t protocolVersion, ConsoleAnswer console) {
    if (console == ConsoleAnswer::unanswered) {
        // Nothing is known of the peer: neither granted (only the user at the console may have the
        // counters kept fresh) nor told as a refusal of it. Nothing changed, and the application
        // sends its request again at its next tick, as after one that came too soon.
        peerLog_.warning(peer.uid, "request from uid " + std::to_string(peer.uid) + ", pid " +
                                       std::to_string(peer.pid) +
                                       " rejected: rateLimited (the login manager did not answer whether it "
                                       "is the user at the console)");
        return SessionServer::Answer(
            KeepEnergyCountersFreshReply::failure(EnergyHelperError::rateLimited).toMessage());
    }
    std::scoped_lock lock(mutex_);
    requester_ = peer.uid;
    auto reply = refresher_.keepFresh(session, protocolVersion, console == ConsoleAnswer::yes);
    requester_.reset();
    return SessionServer::Answer(reply.toMessage());
}

pid_t EnergyHelperDaemon::spawnChild() {
    // The trusted-file rule stands in for a signature: checked once for the life of the process.
    if (!samplerTrusted_) samplerTrusted_ = isTrustedFile(sampler_);
    if (!*samplerTrusted_) return -1;
    const pid_t pid = spawnSampler(sampler_);
    if (pid <= 0) return -1;
    const int pidfd = openPidfd(pid);
    if (pidfd < 0) {
        // A run that cannot be watched is not started.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    forgetRun();
    run_ = Run{pid, pidfd, 0};
    run_->watch = loop_.watchReadable(pidfd, [this, pid] { checkExit(pid); });
    // A run that ended before its watch was armed is still seen.
    loop_.post([this, pid] { checkExit(pid); });
    return pid;
}

void EnergyHelperDaemon::checkExit(pid_t pid) {
    std::scoped_lock lock(mutex_);
    if (!run_ || run_->pid != pid) return;
    const auto exit = childExitStatus(pid);
    if (!exit) return;
    forgetRun();
    refresher_.childExited(pid, *exit);
}

void EnergyHelperDaemon::forgetRun() {
    if (!run_) return;
    if (run_->watch != 0) loop_.unwatch(run_->watch);
    close(run_->pidfd);
    run_.reset();
}

void EnergyHelperDaemon::signal(pid_t pid, int number) {
    // Through the pidfd, so a process id reused since cannot be hit.
    if (run_ && run_->pid == pid) sendSignal(run_->pidfd, number);
}

void EnergyHelperDaemon::schedule(RefresherTimer timer, Duration delay) {
    timers_.arm(timer, delay, leewayOf(timer));
}

void EnergyHelperDaemon::cancel(RefresherTimer timer) { timers_.cancel(timer); }

void EnergyHelperDaemon::record(const RefresherEvent& event) {
    if (requester_)
        peerLog_.report(*requester_, event.level(), event.text());
    else
        log_.report(event.level(), event.text());
}

void EnergyHelperDaemon::leave() {
    // Every run ends so, whoever started it.
    peerLog_.lifecycle(DiagnosticLevel::info, "leaving");
    _exit(0);
}

}  // namespace varnel
