#include "FanHelper/FanHelperDaemon.h"

#include <unistd.h>

#include <algorithm>
#include <thread>
#include <variant>

#include "FanHelperProtocol/FanHelperRequest.h"
#include "Platform/Service/ServiceSignals.h"

namespace varnel {
namespace {

constexpr auto timerLeeway = std::chrono::seconds(2);
constexpr std::string_view invalidMessage = "invalid message: session cancelled";

DiagnosticLevel levelOf(FanLogLevel level) {
    switch (level) {
        case FanLogLevel::info:
            return DiagnosticLevel::info;
        case FanLogLevel::standard:
            return DiagnosticLevel::warning;
        case FanLogLevel::error:
            return DiagnosticLevel::error;
    }
    return DiagnosticLevel::info;
}

/// Only a fixed speed, a curve and a renewal depend on the console; the others skip the bus, and
/// so does a request of another protocol, refused before the console is looked at.
bool asksForConsole(const FanHelperRequest& request) {
    if (request.protocolVersion != FanHelperProtocol::version) return false;
    const auto& command = request.command;
    if (std::holds_alternative<FanHelperCommand::RenewLease>(command.value())) return true;
    const auto* setFan = std::get_if<FanHelperCommand::SetFan>(&command.value());
    return setFan != nullptr && !std::holds_alternative<FanModeRequest::Automatic>(setFan->mode.value());
}

/// "setFan from uid 1000, pid 42": a request in the log.
std::string describe(const PeerCredentials& peer, const FanHelperRequest& request) {
    const bool renewal = std::holds_alternative<FanHelperCommand::RenewLease>(request.command.value());
    return std::string(renewal ? "renewLease" : "setFan") + " from uid " + std::to_string(peer.uid) +
           ", pid " + std::to_string(peer.pid);
}

}  // namespace

FanHelperDaemon::FanHelperDaemon(RunLoop& loop, FanSMC& smc, Diagnostics log, std::string version,
                                 std::string chip, std::optional<FanWriteProcedure> procedure)
    : loop_(loop),
      log_(std::move(log)),
      peerLog_(log_),
      controller_(
          smc, *this, [] { return HelperFanController::Clock::now(); },
          [](Duration duration) { std::this_thread::sleep_for(duration); }, std::move(version),
          std::move(chip), std::move(procedure)),
      timers_(loop, mutex_, [this](FanTimer timer) { controller_.timerFired(timer); }) {}

FanHelperDaemon::~FanHelperDaemon() {
    server_.reset();
    consoleRequests_.reset();
    console_.reset();
    sleep_.reset();
    if (terminationWatch_ != 0) loop_.unwatch(terminationWatch_);
}

bool FanHelperDaemon::discover(bool retry) {
    std::scoped_lock lock(mutex_);
    restored_ = true;
    retry_ = retry;
    controller_.discoverFans();
    retry_ = false;
    return restored_;
}

std::expected<void, std::string> FanHelperDaemon::start(int listener, int terminationSignal,
                                                        std::string application) {
    discover();
    terminationSignal_ = terminationSignal;
    terminationWatch_ = loop_.watchReadable(terminationSignal_, [this] {
        if (readTerminationSignal(terminationSignal_)) restoreAndLeave(RestoreReason::terminated);
    });
    if (terminationWatch_ == 0) return std::unexpected("the termination signal cannot be watched");
    // Restored before the inhibitor closes, so the fans are automatic when the system sleeps.
    sleep_ = std::make_unique<SleepWatcher>(
        loop_, [this] { restoreAndLeave(RestoreReason::sleep, [this] { sleep_->allowSleep(); }); });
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
    handlers.ended = [this](std::uint64_t session) {
        consoleRequests_->sessionEnded(session);
        sessionEnded(session);
    };
    handlers.refused = [this](const PeerRefusal& refusal) {
        peerLog_.warning(refusal.uid, refusalText(refusal));
    };
    // Root and the user at the console keep their room whatever other users hold (asked only once
    // the room is full, without waiting for logind).
    handlers.privileged = [this](uid_t uid, std::function<void(bool)> later) {
        return consoleRequests_->privileged(uid, std::move(later));
    };
    // The owner's lease watches its session, and logind's patience a session waiting for an answer.
    handlers.holding = [this](std::uint64_t session) {
        if (consoleRequests_->waiting(session)) return true;
        std::scoped_lock lock(mutex_);
        return controller_.owner() == session;
    };
    server_ = std::make_unique<SessionServer>(loop_, listener, std::move(application), std::move(handlers));
    if (!server_->start()) return std::unexpected("the listening socket cannot be watched");
    return {};
}

SessionServer::Answer FanHelperDaemon::request(std::uint64_t session, const PeerCredentials& peer,
                                               const MessageTree& tree) {
    const auto decoded = FanHelperRequest::fromMessage(tree);
    if (!decoded) {
        peerLog_.warning(peer.uid, invalidMessage);
        return SessionServer::Answer::cancel();
    }
    // logind is asked without waiting: the loop, the other sessions (root's restore, a hello) and
    // the timers go on meanwhile.
    return consoleRequests_->request(session, peer, asksForConsole(*decoded),
                                     [this, session, peer, request = *decoded](ConsoleAnswer console) {
                                         return handle(session, peer, request, console);
                                     });
}

SessionServer::Answer FanHelperDaemon::handle(std::uint64_t session, const PeerCredentials& peer,
                                              const FanHelperRequest& request, ConsoleAnswer console) {
    if (console == ConsoleAnswer::unanswered) {
        // Nothing is known of the peer: not told as a refusal of it. Nothing changed, and the
        // application tries a change that came too soon again.
        peerLog_.warning(peer.uid, describe(peer, request) +
                                       " not made: the login manager did not answer whether it is the user "
                                       "at the console");
        return SessionServer::Answer(FanHelperReply::failure(FanHelperError::Kind::rateLimited).toMessage());
    }
    std::scoped_lock lock(mutex_);
    requester_ = peer.uid;
    auto reply = controller_.handleFanCommand(request.protocolVersion, request.command, session,
                                              console == ConsoleAnswer::yes);
    requester_.reset();
    return SessionServer::Answer(reply.toMessage());
}

void FanHelperDaemon::sessionEnded(std::uint64_t session) {
    std::unique_lock lock(mutex_);
    if (controller_.owner() != session) return;
    lock.unlock();
    restoreAndLeave(RestoreReason::clientGone);
}

void FanHelperDaemon::restoreAndLeave(RestoreReason reason, const std::function<void()>& beforeLeaving) {
    // The process ends with the lock held.
    mutex_.lock();
    if (controller_.procedure())
        controller_.restoreAllAutomatic(reason);
    else
        controller_.clearManualState();
    if (beforeLeaving) beforeLeaving();
    leave();
}

void FanHelperDaemon::arm(FanTimer timer, Duration delay) {
    timers_.arm(timer, std::chrono::duration_cast<std::chrono::nanoseconds>(delay), timerLeeway);
}

void FanHelperDaemon::cancel(FanTimer timer) { timers_.cancel(timer); }

void FanHelperDaemon::record(const FanLog& log) {
    const auto* restored = std::get_if<FanLog::Restored>(&log.event);
    if (restored != nullptr) restored_ = restored->verified;
    if (retry_ && (restored == nullptr || !restored->verified)) return;
    if (requester_)
        peerLog_.report(*requester_, levelOf(log.level()), log.text());
    else if (std::holds_alternative<FanLog::Started>(log.event) ||
             (restored != nullptr && restored->verified))
        // Lines every run writes, whoever started it; a restore not confirmed is never held back.
        peerLog_.lifecycle(levelOf(log.level()), log.text());
    else
        log_.report(levelOf(log.level()), log.text());
}

void FanHelperDaemon::leave() {
    peerLog_.lifecycle(DiagnosticLevel::info, "leaving");
    _exit(0);
}

}  // namespace varnel
