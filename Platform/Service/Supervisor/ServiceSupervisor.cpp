#include "Platform/Service/Supervisor/ServiceSupervisor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "Platform/Service/ListeningSocket.h"
#include "Platform/Service/RootOnlyFile.h"
#include "Platform/Service/ServiceSignals.h"
#include "Platform/Service/TrustedFile.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t failureLimit = 5;
constexpr auto failureInterval = 30s;
// After a failed run the next start waits this long, doubled for every further failure.
constexpr auto firstBackoff = 250ms;
constexpr auto stopTimeout = 30s;
// A registry change whose lock another root process holds is tried again this often, for this
// long: such a holder (root's command line) lets go within milliseconds, and the application
// waits a second for its answer.
constexpr auto changeRetry = 20ms;
constexpr auto changePatience = 500ms;
// The changes of peers other than root (the user at the console) are written at most this often:
// each is an fsync, and each holds the registry's lock that root's command line takes.
constexpr auto peerWriteSpacing = 100ms;
// The bytes of a registry that cannot be read are copied under its lock. While another root
// process holds it (root's command line, which then makes the copy itself) the damage is looked at
// again this often; once it was held this long it is said without a copy, and looked at every
// `damagePatience` until the copy is there.
constexpr auto damageRetry = 20ms;
constexpr auto damagePatience = 1s;
constexpr const char* searchPath = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

/// Makes the folder of `path` (`mode`) when it is missing. One that is there must be root's alone:
/// whoever else could write in it could put their own socket or registry in its place.
std::expected<void, std::string> makeFolderOf(const std::string& path, std::filesystem::perms mode) {
    const auto folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (!error) std::filesystem::permissions(folder, mode, error);
        if (error) return std::unexpected(folder.string() + ": " + error.message());
    }
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0 || status.st_uid != 0 ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::unexpected(folder.string() + " is not root's alone");
    return {};
}

std::string endText(int status) {
    if (WIFEXITED(status)) return "exited(code: " + std::to_string(WEXITSTATUS(status)) + ")";
    if (WIFSIGNALED(status)) return "signaled(" + std::to_string(WTERMSIG(status)) + ")";
    return "ended";
}

/// Writes `number` in decimal at `out`, NUL-terminated, without allocating (for a forked child).
void writeDecimal(char* out, long number) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0)
        *out++ = digits[--count];
    *out = '\0';
}

/// "register from uid 1000, pid 42": a change request in the log.
std::string describe(const PeerCredentials& peer, const ServiceControlRequest& request) {
    return std::string(request.command == ServiceControlCommand::register_ ? "register" : "unregister") +
           " from uid " + std::to_string(peer.uid) + ", pid " + std::to_string(peer.pid);
}

}  // namespace

ServiceSupervisor::ServiceSupervisor(RunLoop& loop, SupervisorConfiguration configuration,
                                     const Diagnostics& log)
    : loop_(loop),
      configuration_(std::move(configuration)),
      log_(log),
      peerLog_(log),
      runLog_(log, configuration_.lifecycleLinesPerMinute),
      registry_(configuration_.registry) {
    for (const auto& definition : configuration_.services) {
        auto service = std::make_unique<Service>();
        service->definition = &definition;
        services_.push_back(std::move(service));
    }
}

std::vector<std::string> ServiceSupervisor::approveCommand(const std::string& name) const {
    // The program as it runs: where the package put it, or the folder a developer's run copied it
    // to. A file replaced since it started (an upgrade) is named as it was.
    std::string program = "varnel-services";
    std::array<char, 4096> link{};
    if (const ssize_t length = readlink("/proc/self/exe", link.data(), link.size() - 1); length > 0) {
        program.assign(link.data(), static_cast<std::size_t>(length));
        constexpr std::string_view deleted = " (deleted)";
        if (program.ends_with(deleted)) program.resize(program.size() - deleted.size());
    }
    std::vector<std::string> command{program, "approve", name};
    if (!configuration_.file.empty() && configuration_.file != defaultSupervisorConfigurationPath)
        command.push_back(configuration_.file);
    return command;
}

ServiceSupervisor::~ServiceSupervisor() {
    // The writer goes first: a write still out is waited for, and nothing it posts runs.
    writer_.reset();
    *alive_ = false;
    if (control_) unlink(configuration_.control.c_str());
    control_.reset();
    console_.reset();
    for (auto& service : services_) {
        closeListener(*service);
        if (service->processWatch != 0) loop_.unwatch(service->processWatch);
        if (service->pidfd >= 0) close(service->pidfd);
        if (service->killTimer) loop_.cancelTimer(*service->killTimer);
    }
    if (changeTimer_) loop_.cancelTimer(*changeTimer_);
    if (damageTimer_) loop_.cancelTimer(*damageTimer_);
    if (inotifyWatch_ != 0) loop_.unwatch(inotifyWatch_);
    if (inotify_ >= 0) close(inotify_);
    if (signalWatch_ != 0) loop_.unwatch(signalWatch_);
    if (devNull_ >= 0) close(devNull_);
    // The windows end with the supervisor (when it did not finish): what they left out is
    // counted now or never.
    peerLog_.reportSuppressed();
    runLog_.reportSuppressed();
    // Held until everything of this supervisor's is gone: sockets, instances.
    if (supervisorLock_ >= 0) close(supervisorLock_);
}

std::expected<void, std::string> ServiceSupervisor::holdSupervisorLock() {
    // Root's alone as the registry's lock is, and only tried: a second supervisor says who runs
    // and ends, leaving the first one's sockets and registry alone.
    const std::string path = configuration_.registry + ".supervisor.lock";
    auto fd = openRootOnlyFile(path);
    if (!fd) return std::unexpected(fd.error());
    if (flock(*fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        std::array<char, 24> text{};
        const auto count = pread(*fd, text.data(), text.size() - 1, 0);
        close(*fd);
        if (error != EWOULDBLOCK) return std::unexpected(path + ": " + std::strerror(error));
        long holder = 0;
        for (ssize_t at = 0; at < count && text[at] >= '0' && text[at] <= '9' && holder < 1'000'000'000; ++at)
            holder = holder * 10 + (text[at] - '0');
        return std::unexpected("another supervisor" +
                               (holder > 0 ? " (pid " + std::to_string(holder) + ")" : std::string()) +
                               " serves " + configuration_.registry + ": " + path + " is held");
    }
    supervisorLock_ = *fd;
    // Names this one to the next that tries; a supervisor that could not write it runs all the same.
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(supervisorLock_, 0) != 0 ||
        pwrite(supervisorLock_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
        log_.warning(path + ": this supervisor's pid could not be written: " + std::strerror(errno));
    return {};
}

std::expected<void, std::string> ServiceSupervisor::start(int terminationSignal) {
    devNull_ = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull_ < 0) return std::unexpected(std::string("/dev/null: ") + std::strerror(errno));
    // Sockets are everyone's to connect to; the registry and its lock are nobody's but root's.
    if (auto made = makeFolderOf(configuration_.control, std::filesystem::perms(0755)); !made) return made;
    if (auto made = makeFolderOf(configuration_.registry, std::filesystem::perms(0700)); !made) return made;
    if (auto held = holdSupervisorLock(); !held) return held;
    for (const auto& definition : configuration_.services)
        if (auto made = makeFolderOf(definition.socket, std::filesystem::perms(0755)); !made) return made;

    // Every socket is bound at its own path: descriptors the supervisor may have been handed are
    // not taken for any of them.
    for (const char* name : {"LISTEN_PID", "LISTEN_FDS", "LISTEN_FDNAMES"})
        unsetenv(name);
    auto listener = listeningSocket(configuration_.control);
    if (!listener) return std::unexpected(listener.error());
    console_ = std::make_unique<ConsoleWatch>(loop_);
    SessionServer::Handlers handlers;
    handlers.request = [this](std::uint64_t id, const PeerCredentials& peer, const MessageTree& tree) {
        const auto request = ServiceControlRequest::fromMessage(tree);
        if (!request) {
            peerLog_.warning(peer.uid, "invalid control request: session cancelled");
            return SessionServer::Answer::cancel();
        }
        return answer(id, peer, *request);
    };
    handlers.invalid = [this](std::uint64_t, const PeerCredentials& peer) {
        peerLog_.warning(peer.uid, "invalid control request: session cancelled");
    };
    handlers.refused = [this](const PeerRefusal& refusal) {
        peerLog_.warning(refusal.uid, refusalText(refusal));
    };
    // Only from logind's answers kept: an admission never waits for logind. One not kept counts
    // as another user's, and logind is asked for the next.
    handlers.privileged = [this](uid_t uid, const std::function<void(bool)>&) -> std::optional<bool> {
        if (uid == 0) return true;
        if (const auto known = console_->kept(uid)) return *known;
        if (!console_->asking()) console_->ask(uid, {});
        return false;
    };
    // A session waiting for an instance to end, or for its change to be made, is answered when
    // it has.
    handlers.holding = [this](std::uint64_t id) {
        for (const auto& service : services_)
            if (std::ranges::find(service->waitingSessions, id) != service->waitingSessions.end())
                return true;
        return std::ranges::find(pendingChanges_, id, &PendingChange::session) != pendingChanges_.end() ||
               std::ranges::find(awaitingConsole_, id, &PendingChange::session) != awaitingConsole_.end() ||
               (writing_ && writing_->session == id);
    };
    // A change nobody waits for any more is not made (one whose write is out is).
    handlers.ended = [this](std::uint64_t id) {
        const auto ofSession = [id](const PendingChange& change) { return change.session == id; };
        std::erase_if(pendingChanges_, ofSession);
        std::erase_if(awaitingConsole_, ofSession);
    };
    control_ =
        std::make_unique<SessionServer>(loop_, *listener, configuration_.application, std::move(handlers));
    if (!control_->start()) return std::unexpected("the control socket cannot be watched");

    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const auto registryFolder = std::filesystem::path(configuration_.registry).parent_path().string();
    if (inotify_ < 0 || inotify_add_watch(inotify_, registryFolder.c_str(),
                                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM) < 0)
        return std::unexpected(registryFolder + " cannot be watched: " + std::strerror(errno));
    // The registry itself replaced, written or removed; not its lock, its copies or the files
    // written on the way.
    inotifyWatch_ = loop_.watchReadable(
        inotify_, [this, name = std::filesystem::path(configuration_.registry).filename().string()] {
            alignas(inotify_event) std::array<char, 4096> events{};
            bool changed = false;
            for (ssize_t count; (count = ::read(inotify_, events.data(), events.size())) > 0;) {
                for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(count);) {
                    inotify_event event{};
                    std::memcpy(&event, events.data() + at, sizeof event);
                    const char* text = events.data() + at + sizeof event;
                    if ((event.mask & IN_Q_OVERFLOW) != 0 ||
                        std::string_view(text, strnlen(text, event.len)) == name)
                        changed = true;
                    at += sizeof event + event.len;
                }
            }
            if (!changed) return;
            // Judged once the write out is in: it may be this supervisor's own.
            if (writing_) {
                registryDirty_ = true;
                return;
            }
            registryChanged();
        });
    terminationSignal_ = terminationSignal;
    signalWatch_ = loop_.watchReadable(terminationSignal_, [this] {
        if (readTerminationSignal(terminationSignal_)) terminate();
    });
    if (inotifyWatch_ == 0 || signalWatch_ == 0)
        return std::unexpected("the registry or SIGTERM cannot be watched");
    writer_ = std::make_unique<SerialQueue>("registry");
    log_.info("supervising " + std::to_string(services_.size()) + " service(s)");
    // What an earlier supervisor's instances left (fans manual after it was killed with them) is
    // put right before anything is served.
    for (auto& service : services_) {
        const auto& afterEnd = service->definition->afterEnd;
        if (afterEnd.empty()) continue;
        if (!isTrustedFile(afterEnd.front())) {
            log_.error(service->definition->name +
                       ": its after-end command is not trusted: " + untrustedFileReason(afterEnd.front()));
            continue;
        }
        if (launch(*service, afterEnd, false)) {
            service->phase = Phase::afterEnd;
            log_.info(service->definition->name + " after-end command at start (pid " +
                      std::to_string(service->pid) + ")");
        }
    }
    registryChanged();
    return {};
}

SessionServer::Answer ServiceSupervisor::answer(std::uint64_t session, const PeerCredentials& peer,
                                                const ServiceControlRequest& request) {
    auto* found = service(request.service);
    if (request.command == ServiceControlCommand::status) return serviceStatusReply(status(request.service));
    // Anyone may read how root approves a service here, as anyone may read the supervisor's
    // command line.
    if (request.command == ServiceControlCommand::approveCommand) {
        if (found == nullptr) return serviceErrorReply(ServiceControlError::notFound);
        return serviceApproveCommandReply(approveCommand(request.service));
    }
    if (peer.uid == 0) return admit(session, peer, request);
    // The registry is root's and the console user's to change: no other local user may take a
    // helper away from them, or ask root for one. From logind's answers kept when they tell, unless
    // earlier changes still wait for logind (changes keep their order); else logind is asked, and
    // the loop goes on.
    if (!console_->asking()) {
        if (const auto known = console_->kept(peer.uid)) {
            if (*known) return admit(session, peer, request);
            return refuse(
                PendingChange{.token = 0, .session = session, .peer = peer, .request = request, .since = {}},
                DiagnosticLevel::warning,
                "refused " + describe(peer, request) + ": not the user at the console",
                ServiceControlError::notPermitted);
        }
    }
    const auto token = nextToken_++;
    awaitingConsole_.push_back(PendingChange{
        .token = token, .session = session, .peer = peer, .request = request, .since = loop_.now()});
    console_->ask(peer.uid, [this, token](ConsoleAnswer answered) { consoleAnswered(token, answered); });
    return {};
}

void ServiceSupervisor::consoleAnswered(std::uint64_t token, ConsoleAnswer answered) {
    const auto found = std::ranges::find(awaitingConsole_, token, &PendingChange::token);
    if (found == awaitingConsole_.end()) return;  // its session ended
    const auto change = std::move(*found);
    awaitingConsole_.erase(found);
    SessionServer::Answer answer;
    switch (answered) {
        case ConsoleAnswer::yes:
            answer = admit(change.session, change.peer, change.request);
            break;
        case ConsoleAnswer::no:
            answer =
                refuse(change, DiagnosticLevel::warning,
                       "refused " + describe(change.peer, change.request) + ": not the user at the console",
                       ServiceControlError::notPermitted);
            break;
        case ConsoleAnswer::unanswered:
            // Nothing is known of the user: not told as a refusal.
            answer = refuse(
                change, DiagnosticLevel::warning,
                describe(change.peer, change.request) +
                    " not made: the login manager did not answer whether it is the user at the console",
                ServiceControlError::consoleUnanswered);
            break;
    }
    if (answer.reply) control_->reply(change.session, *answer.reply);
}

SessionServer::Answer ServiceSupervisor::admit(std::uint64_t session, const PeerCredentials& peer,
                                               const ServiceControlRequest& request) {
    if (service(request.service) == nullptr) return serviceErrorReply(ServiceControlError::notFound);
    PendingChange change{.session = session, .peer = peer, .request = request, .since = loop_.now()};
    // Changes are made in the order they were allowed: none passes one lined up before it.
    if (writing_ || changeTimer_ || !pendingChanges_.empty()) {
        pendingChanges_.push_back(std::move(change));
        return {};
    }
    auto step = decide(change);
    if (step.answer) return std::move(*step.answer);
    // Written out (or waiting for its turn): answered once it is.
    pendingChanges_.push_back(std::move(change));
    makeChanges(std::move(step));
    return {};
}

ServiceSupervisor::Step ServiceSupervisor::decide(const PendingChange& change) {
    const auto& request = change.request;
    const auto states = registry_.read();
    // Never rewritten: the log says how root recovers it.
    if (!states)
        return Step{.answer =
                        refuse(change, DiagnosticLevel::warning,
                               describe(change.peer, request) + " not made: the registry cannot be read",
                               ServiceControlError::registryFailed)};
    const auto found = states->find(request.service);
    const auto state = found == states->end() ? RegistrationState::notRegistered : found->second;
    if (request.command == ServiceControlCommand::register_) {
        if (!isTrustedFile(service(request.service)->definition->executable))
            return Step{.answer = serviceErrorReply(ServiceControlError::invalidSignature)};
        if (state == RegistrationState::denied)
            return Step{.answer = serviceErrorReply(ServiceControlError::deniedByRoot)};
        // Asked for already, or allowed: nothing is written.
        if (state != RegistrationState::notRegistered) return Step{.answer = serviceOkReply()};
        return Step{.answer = std::nullopt, .write = RegistrationState::requested};
    }
    if (state == RegistrationState::notRegistered) return Step{.answer = unregistered(change)};
    return Step{.answer = std::nullopt, .write = RegistrationState::notRegistered};
}

SessionServer::Answer ServiceSupervisor::unregistered(const PendingChange& change) {
    auto& found = *service(change.request.service);
    reconcile(found, RegistrationState::notRegistered);
    if (found.phase == Phase::running || found.phase == Phase::afterEnd) {
        found.waitingSessions.push_back(change.session);
        return SessionServer::Answer();
    }
    return serviceOkReply();
}

SessionServer::Answer ServiceSupervisor::refuse(const PendingChange& change, DiagnosticLevel level,
                                                const std::string& why, std::uint64_t code) {
    peerLog_.report(change.peer.uid, level, why);
    return serviceErrorReply(code);
}

void ServiceSupervisor::makeChangesAt(ContinuousInstant at) {
    changeTimer_ = loop_.scheduleAt(at, 5ms, [this](bool cancelled) {
        if (cancelled) return;
        changeTimer_.reset();
        makeChanges();
    });
}

void ServiceSupervisor::makeChanges(std::optional<Step> first) {
    while (!writing_ && !changeTimer_ && !pendingChanges_.empty()) {
        auto& next = pendingChanges_.front();
        auto step = first ? std::move(*first) : decide(next);
        first.reset();
        if (!step.answer) {
            const auto now = loop_.now();
            // A write of root's never waits for its turn.
            if (next.peer.uid == 0 || now >= nextPeerWrite_) {
                writeOut(step.write);
                return;
            }
            if (now - next.since < changePatience) {
                makeChangesAt(nextPeerWrite_);
                return;
            }
            step.answer = refuse(next, DiagnosticLevel::warning,
                                 describe(next.peer, next.request) + " not made: too many changes before it",
                                 ServiceControlError::registryFailed);
        }
        const auto change = std::move(next);
        pendingChanges_.pop_front();
        if (step.answer->reply) control_->reply(change.session, *step.answer->reply);
    }
}

void ServiceSupervisor::writeOut(RegistrationState state) {
    writing_ = std::move(pendingChanges_.front());
    pendingChanges_.pop_front();
    // Decided again under the registry's lock: root may have answered since it was read here.
    const bool registering = writing_->request.command == ServiceControlCommand::register_;
    writer_->post([this, alive = alive_, service = writing_->request.service, state, registering] {
        auto outcome = registry_.change(service, state, [registering](RegistrationState recorded) {
            return registering == (recorded == RegistrationState::notRegistered);
        });
        loop_.post([this, alive, outcome = std::move(outcome)]() mutable {
            if (*alive) written(std::move(outcome));
        });
    });
}

void ServiceSupervisor::written(std::expected<RegistryChange, RegistryFailure> outcome) {
    auto change = std::move(*writing_);
    writing_.reset();
    const auto now = loop_.now();
    if (change.peer.uid != 0) nextPeerWrite_ = now + peerWriteSpacing;
    std::optional<SessionServer::Answer> answer;
    if (!outcome) {
        const auto& failure = outcome.error();
        // Another root process (root's command line) holds the lock for a moment: tried again
        // from the loop, never waited for.
        if (failure.busy && now - change.since < changePatience) {
            pendingChanges_.push_front(std::move(change));
            if (!changeTimer_) makeChangesAt(now + changeRetry);
        } else if (failure.damaged) {
            answer = refuse(change, DiagnosticLevel::warning,
                            describe(change.peer, change.request) + " not made: the registry cannot be read",
                            ServiceControlError::registryFailed);
        } else {
            answer =
                refuse(change, DiagnosticLevel::error, "the registry cannot be written: " + failure.reason,
                       ServiceControlError::registryFailed);
        }
    } else {
        if (outcome->written) ownWrite_ = outcome->written;
        if (change.request.command == ServiceControlCommand::register_) {
            if (outcome->written)
                peerLog_.info(change.peer.uid,
                              change.request.service + " requested; it waits for root's approval");
            answer = outcome->recorded == RegistrationState::denied
                         ? serviceErrorReply(ServiceControlError::deniedByRoot)
                         : serviceOkReply();
        } else {
            answer = unregistered(change);
        }
    }
    if (answer && answer->reply) control_->reply(change.session, *answer->reply);
    if (registryDirty_) {
        registryDirty_ = false;
        registryChanged();
    }
    makeChanges();
}

ServiceStatus ServiceSupervisor::status(const std::string& name) const {
    if (configuration_.find(name) == nullptr) return ServiceStatus::notFound;
    switch (registrationState(name)) {
        case RegistrationState::notRegistered:
            return ServiceStatus::notRegistered;
        case RegistrationState::enabled:
            return ServiceStatus::enabled;
        case RegistrationState::requested:
            return ServiceStatus::requiresApproval;
        case RegistrationState::denied:
            return ServiceStatus::denied;
    }
    return ServiceStatus::notRegistered;
}

RegistrationState ServiceSupervisor::registrationState(const std::string& name) const {
    const auto states = registry_.read();
    if (!states) return RegistrationState::notRegistered;
    const auto found = states->find(name);
    return found == states->end() ? RegistrationState::notRegistered : found->second;
}

ServiceSupervisor::Service* ServiceSupervisor::service(const std::string& name) {
    for (auto& service : services_)
        if (service->definition->name == name) return service.get();
    return nullptr;
}

void ServiceSupervisor::registryChanged() {
    // This supervisor's own write (a peer's change) leaves a failed service unserved; root's
    // answer, even the same one again, serves it again.
    struct stat written {};
    const bool own =
        ownWrite_ && stat(configuration_.registry.c_str(), &written) == 0 && written.st_ino == *ownWrite_;
    const auto states = registry_.read();
    if (states)
        reportedDamage_.clear();
    else
        reportDamage();
    for (auto& service : services_) {
        // The failures that left it unserved go with the mark: counted again, they would fail it
        // anew at its next connection until 30 s after the last of them.
        if (!own) {
            service->failed = false;
            service->failures.clear();
        }
        auto state = RegistrationState::notRegistered;
        if (states) {
            if (const auto found = states->find(service->definition->name); found != states->end())
                state = found->second;
        }
        reconcile(*service, state);
    }
}

void ServiceSupervisor::reportDamage() {
    if (damageTimer_) loop_.cancelTimer(*damageTimer_);
    damageTimer_.reset();
    const auto damage = registry_.damage();
    if (!damage || !damage->lockBusy) damageLockBusySince_.reset();
    if (!damage) return;
    if (damage->lockBusy) {
        const auto now = loop_.now();
        if (!damageLockBusySince_) damageLockBusySince_ = now;
        const bool patient = now - *damageLockBusySince_ < damagePatience;
        damageTimer_ =
            loop_.scheduleAt(now + (patient ? damageRetry : damagePatience), 5ms, [this](bool cancelled) {
                if (cancelled) return;
                damageTimer_.reset();
                reportDamage();
            });
        if (patient) return;
    }
    auto text = damage->advice(configuration_.registry);
    if (text == reportedDamage_) return;
    log_.error(text);
    reportedDamage_ = std::move(text);
}

void ServiceSupervisor::reconcile(Service& service, RegistrationState state) {
    const bool wanted = state == RegistrationState::enabled && !terminating_ && !service.failed;
    if (wanted) {
        if (service.phase == Phase::inactive && listen(service)) service.phase = Phase::listening;
        return;
    }
    closeListener(service);
    if (service.phase == Phase::listening) service.phase = Phase::inactive;
    if (service.phase == Phase::running) stopInstance(service);
}

bool ServiceSupervisor::listen(Service& service) {
    if (service.listener < 0) {
        auto listener = listeningSocket(service.definition->socket);
        if (!listener) {
            fail(service, listener.error());
            return false;
        }
        service.listener = *listener;
    }
    service.listenerWatch =
        loop_.watchReadable(service.listener, [this, &service] { connectionWaiting(service); });
    if (service.listenerWatch == 0) {
        fail(service, "its socket cannot be watched");
        return false;
    }
    return true;
}

void ServiceSupervisor::closeListener(Service& service) {
    if (service.backoffTimer) loop_.cancelTimer(*service.backoffTimer);
    service.backoffTimer.reset();
    if (service.listenerWatch != 0) loop_.unwatch(service.listenerWatch);
    service.listenerWatch = 0;
    if (service.listener < 0) return;
    // The path goes first: a client that saw its waiting connection end finds no socket there.
    unlink(service.definition->socket.c_str());
    close(service.listener);
    service.listener = -1;
}

void ServiceSupervisor::connectionWaiting(Service& service) {
    if (service.phase != Phase::listening) return;
    const auto now = loop_.now();
    while (!service.failures.empty() && now - service.failures.front() >= failureInterval)
        service.failures.pop_front();
    if (service.failures.size() >= failureLimit) {
        fail(service, "failed too often");
        return;
    }
    loop_.unwatch(service.listenerWatch);
    service.listenerWatch = 0;
    if (!service.failures.empty()) {
        const auto next = service.failures.back() + firstBackoff * (1 << (service.failures.size() - 1));
        if (now < next) {
            // The connection waits; the socket is looked at again once the pause is over.
            service.backoffTimer = loop_.scheduleAt(next, 50ms, [this, &service](bool cancelled) {
                if (cancelled) return;
                service.backoffTimer.reset();
                if (service.phase == Phase::listening && service.listener >= 0)
                    service.listenerWatch = loop_.watchReadable(
                        service.listener, [this, &service] { connectionWaiting(service); });
            });
            return;
        }
    }
    std::vector<std::string> command = {service.definition->executable};
    command.insert(command.end(), service.definition->arguments.begin(), service.definition->arguments.end());
    if (!isTrustedFile(service.definition->executable)) {
        fail(service, untrustedFileReason(service.definition->executable));
        return;
    }
    if (!launch(service, command, true)) return;
    service.phase = Phase::running;
    runLog_.lifecycle(DiagnosticLevel::info,
                      service.definition->name + " started (pid " + std::to_string(service.pid) + ")");
}

bool ServiceSupervisor::launch(Service& service, const std::vector<std::string>& command, bool activated) {
    const int log =
        open(service.definition->log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0640);
    if (log < 0) {
        fail(service, service.definition->log + ": " + std::strerror(errno));
        return false;
    }
    // Everything the child needs is made before the fork: it makes system calls only.
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::array<char, 40> listenPid{"LISTEN_PID="};
    std::vector<char*> environment = {const_cast<char*>(searchPath)};
    if (activated) {
        environment.push_back(listenPid.data());
        environment.push_back(const_cast<char*>("LISTEN_FDS=1"));
    }
    std::string bus;
    if (const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"); address != nullptr) {
        bus = std::string("DBUS_SYSTEM_BUS_ADDRESS=") + address;
        environment.push_back(bus.data());
    }
    environment.push_back(nullptr);
    const int listener = activated ? service.listener : -1;
    const int devNull = devNull_;
    // As its unit's OOMScoreAdjust: the fan helper is the last process the OOM killer should take.
    // Where the supervisor may not lower it (no CAP_SYS_RESOURCE), the child says so in its log and
    // runs all the same: a helper the OOM killer may take is better than none.
    const std::string oomScore =
        service.definition->oomScoreAdjust ? std::to_string(*service.definition->oomScoreAdjust) : "";
    const std::string oomScoreFailed = "<4>oom_score_adj " + oomScore + " could not be set\n";
    const pid_t supervisor = getpid();

    const pid_t pid = fork();
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int number = 1; number < NSIG; ++number)
            signal(number, SIG_DFL);
        // It ends with the supervisor, however the supervisor ends: a helper left behind would
        // drive the fans with nobody to restore them after it. A supervisor that ended before
        // this was set is seen in the parent.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != supervisor) _exit(126);
        setsid();
        if (!oomScore.empty()) {
            const int score = open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
            const bool set = score >= 0 && write(score, oomScore.data(), oomScore.size()) ==
                                               static_cast<ssize_t>(oomScore.size());
            if (!set && write(log, oomScoreFailed.data(), oomScoreFailed.size()) < 0) _exit(126);
            if (score >= 0) close(score);
        }
        // Out of the way of 0–3 first, so that no dup2 below overwrites a descriptor still needed.
        const int movedListener = listener >= 0 ? fcntl(listener, F_DUPFD_CLOEXEC, 10) : -1;
        const int movedLog = fcntl(log, F_DUPFD_CLOEXEC, 10);
        const int movedNull = fcntl(devNull, F_DUPFD_CLOEXEC, 10);
        if (movedLog < 0 || movedNull < 0 || (listener >= 0 && movedListener < 0)) _exit(126);
        if (dup2(movedNull, 0) < 0 || dup2(movedLog, 1) < 0 || dup2(movedLog, 2) < 0) _exit(126);
        if (movedListener >= 0 && dup2(movedListener, 3) < 0) _exit(126);
        syscall(SYS_close_range, movedListener >= 0 ? 4u : 3u, ~0u, 0u);
        if (chdir("/") != 0) _exit(126);
        writeDecimal(listenPid.data() + 11, static_cast<long>(getpid()));
        execve(argv[0], argv.data(), environment.data());
        _exit(127);
    }
    close(log);
    if (pid < 0) {
        fail(service, std::string("fork: ") + std::strerror(errno));
        return false;
    }
    service.pid = pid;
    service.pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (service.pidfd >= 0)
        service.processWatch =
            loop_.watchReadable(service.pidfd, [this, &service] { processEnded(service); });
    if (service.pidfd < 0 || service.processWatch == 0) {
        // Without a pidfd its end would go unseen: it must not run unwatched.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        if (service.pidfd >= 0) close(service.pidfd);
        service.pidfd = -1;
        service.pid = -1;
        fail(service, "its process cannot be watched");
        return false;
    }
    return true;
}

void ServiceSupervisor::processEnded(Service& service) {
    int status = 0;
    if (waitpid(service.pid, &status, WNOHANG) != service.pid) return;
    loop_.unwatch(service.processWatch);
    service.processWatch = 0;
    close(service.pidfd);
    service.pidfd = -1;
    service.pid = -1;
    if (service.killTimer) loop_.cancelTimer(*service.killTimer);
    service.killTimer.reset();
    const auto& definition = *service.definition;
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const auto report = [&](const std::string& line) {
        if (clean)
            runLog_.lifecycle(DiagnosticLevel::info, line);
        else
            log_.info(line);
    };
    if (service.phase == Phase::running) {
        report(definition.name + " ended: " + endText(status));
        if (!clean) service.failures.push_back(loop_.now());
        if (!definition.afterEnd.empty() && launch(service, definition.afterEnd, false)) {
            service.phase = Phase::afterEnd;
            if (terminating_) stopAfterEndLater(service);
            return;
        }
    } else {
        report(definition.name + " after-end command ended: " + endText(status));
    }
    stopped(service);
}

void ServiceSupervisor::stopped(Service& service) {
    service.phase = Phase::inactive;
    for (const auto session : service.waitingSessions)
        control_->reply(session, serviceOkReply());
    service.waitingSessions.clear();
    if (terminating_) {
        if (!anyRunning()) finish();
        return;
    }
    // Listened on again when it is still wanted (its listener kept open until then).
    if (service.listener >= 0) {
        if (listen(service)) service.phase = Phase::listening;
        return;
    }
    reconcile(service, service.failed ? RegistrationState::notRegistered
                                      : registrationState(service.definition->name));
}

void ServiceSupervisor::stopInstance(Service& service) {
    if (service.killTimer || service.pid <= 0) return;
    kill(service.pid, SIGTERM);
    service.killTimer = loop_.scheduleAt(loop_.now() + stopTimeout, 1s, [this, &service](bool cancelled) {
        if (cancelled) return;
        service.killTimer.reset();
        if (service.phase == Phase::running && service.pid > 0) {
            log_.warning(service.definition->name + " did not end within 30 s of SIGTERM: SIGKILL");
            kill(service.pid, SIGKILL);
        }
    });
}

void ServiceSupervisor::stopAfterEndLater(Service& service) {
    if (service.killTimer) return;
    // An after-end command may keep trying (the fan restore waits for a helper that still drives
    // the fans, and tries a refused write again): it is told to stop once it has had the time an
    // instance gets. Not at once: it blocks SIGTERM only once it runs, and its first attempt must
    // not be cut short.
    service.killTimer = loop_.scheduleAt(loop_.now() + stopTimeout, 1s, [this, &service](bool cancelled) {
        if (cancelled) return;
        service.killTimer.reset();
        if (service.phase == Phase::afterEnd && service.pid > 0) {
            log_.warning(service.definition->name + " after-end command still running after 30 s: SIGTERM");
            kill(service.pid, SIGTERM);
        }
    });
}

void ServiceSupervisor::fail(Service& service, const std::string& why) {
    log_.error(service.definition->name + " failed: " + why + "; not served until the registry changes");
    service.failed = true;
    closeListener(service);
    if (service.phase == Phase::listening) service.phase = Phase::inactive;
}

void ServiceSupervisor::terminate() {
    if (terminating_) return;
    terminating_ = true;
    log_.info("terminating");
    for (auto& service : services_) {
        reconcile(*service, RegistrationState::notRegistered);
        if (service->phase == Phase::afterEnd) stopAfterEndLater(*service);
    }
    if (!anyRunning()) finish();
}

void ServiceSupervisor::finish() {
    peerLog_.reportSuppressed();
    runLog_.reportSuppressed();
    loop_.stop();
}

bool ServiceSupervisor::anyRunning() const {
    for (const auto& service : services_)
        if (service->phase == Phase::running || service->phase == Phase::afterEnd) return true;
    return false;
}

}  // namespace varnel
