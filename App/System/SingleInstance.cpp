/*
 * Decides at start whether this run is the only one in the user session and, when it is, listens
 * for later runs. claim prefers the session bus: owning the well-known name marks the first run,
 * and a later run calls OpenSettings on its object. Without a bus it falls back to an exclusive
 * flock on a file in the runtime folder, with a Unix socket beside it that carries a one-line
 * request and answer. Either path delivers an incoming request to requested, which calls
 * onOpenSettings. The destructor tears down in reverse and releases the lock only after the socket
 * file is removed.
 */
#include "App/System/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace varnel {

namespace {

// The socket protocol: a later run writes request and expects exactly answer back. Both end in a
// newline.
constexpr std::string_view request = "open-settings\n";
constexpr std::string_view answer = "ok\n";

QString qtText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// The address of a socket at `path`; none when the path does not fit.
std::optional<sockaddr_un> socketAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // sun_path needs room for the path plus its terminating zero, so a path as long as sun_path or
    // longer is refused.
    if (text.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

/// Reads from `fd` until `expected` came whole or `within` passed; whether it came.
bool readExactly(int fd, std::string_view expected, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    std::string got;
    while (got.size() < expected.size()) {
        // The time left is recomputed on each pass, so EINTR retries and partial reads all share
        // one deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd one{fd, POLLIN, 0};
        const int ready = ::poll(&one, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[32];
        // Reading at most the missing byte count leaves anything after the expected text unread.
        const ssize_t count = ::read(fd, buffer, std::min(sizeof(buffer), expected.size() - got.size()));
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) return false;
        got.append(buffer, static_cast<std::size_t>(count));
    }
    return got == expected;
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        // MSG_NOSIGNAL makes a peer that has already closed produce an error return instead of a
        // SIGPIPE.
        const ssize_t count = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

}  // namespace

/// The object a later run calls on the bus: `OpenSettings()`, answered at once.
class SingleInstance::BusObject final : public QDBusVirtualObject {
public:
    explicit BusObject(SingleInstance& owner) : owner_(owner) {}

    QString introspect(const QString&) const override {
        return QStringLiteral("<interface name=\"%1\"><method name=\"%2\"/></interface>")
            .arg(qtText(busName), qtText(method));
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage || message.interface() != qtText(busName) ||
            message.member() != qtText(method))
            return false;
        // The reply goes out before the owner is told, so the calling run's blocking call returns
        // without waiting on the settings window. Returning false for any other message leaves it
        // unhandled by this object.
        connection.send(message.createReply());
        owner_.requested();
        return true;
    }

private:
    SingleInstance& owner_;
};

SingleInstance::SingleInstance(std::optional<QDBusConnection> bus,
                               std::optional<std::filesystem::path> runtimeFolder, Diagnostics diagnostics)
    : bus_(std::move(bus)), runtimeFolder_(std::move(runtimeFolder)), diagnostics_(std::move(diagnostics)) {}

SingleInstance::~SingleInstance() {
    // The notifier is destroyed before its descriptor is closed, so it never watches a closed
    // descriptor.
    notifier_.reset();
    if (bus_ && busObject_) bus_->unregisterObject(qtText(objectPath));
    if (bus_ && ownsName_) bus_->unregisterService(qtText(busName));
    if (listenFD_ >= 0) {
        ::close(listenFD_);
        std::error_code ignored;
        std::filesystem::remove(*runtimeFolder_ / socketName, ignored);
    }
    // The lock goes last: a later run takes it only once the socket is gone.
    if (lockFD_ >= 0) ::close(lockFD_);
}

std::optional<QDBusConnection> SingleInstance::sessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An unset or empty bus address gives none without trying to connect.
    if (address == nullptr || *address == '\0') return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    return bus;
}

std::optional<std::filesystem::path> SingleInstance::runtimeFolder() {
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute path is accepted; an unset, empty or relative value gives none.
    if (folder == nullptr || *folder != '/') return std::nullopt;
    return std::filesystem::path(folder);
}

SingleInstance::Outcome SingleInstance::claim(std::chrono::milliseconds answerWithin) {
    // The bus is preferred, and the lock is used only when there is no bus.
    if (bus_) return claimOnBus(answerWithin);
    if (runtimeFolder_) return claimWithLock(answerWithin);
    diagnostics_.info("no session bus and no XDG_RUNTIME_DIR: another start of the program is not noticed");
    return Outcome::unguarded;
}

SingleInstance::Outcome SingleInstance::claimOnBus(std::chrono::milliseconds answerWithin) {
    // The object first: a later run that finds the name may call it at once.
    busObject_ = std::make_unique<BusObject>(*this);
    if (!bus_->registerVirtualObject(qtText(objectPath), busObject_.get())) {
        busObject_.reset();
        diagnostics_.warning("the session bus refused the program's object: another start is not noticed");
        return Outcome::unguarded;
    }
    // Twice: the run that owned the name may end between our request and our call.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (bus_->registerService(qtText(busName))) {
            ownsName_ = true;
            return Outcome::first;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(qtText(busName), qtText(objectPath),
                                                           qtText(busName), qtText(method));
        const QDBusMessage reply =
            bus_->call(call, QDBus::Block, static_cast<int>(std::max<std::int64_t>(answerWithin.count(), 1)));
        if (reply.type() == QDBusMessage::ReplyMessage) {
            diagnostics_.info("already running: the running program opens its settings window");
            return Outcome::handedOver;
        }
        // ServiceUnknown means the name was released between the failed registration and the call,
        // so the loop tries to register again. Any other error ends the claim at once, and two
        // ServiceUnknown replies in a row also end as noAnswer.
        if (reply.errorName() != QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")) {
            diagnostics_.error("already running, but the running program did not answer: " +
                               reply.errorMessage().toStdString());
            return Outcome::noAnswer;
        }
    }
    diagnostics_.error("already running, but the running program did not answer");
    return Outcome::noAnswer;
}

SingleInstance::Outcome SingleInstance::claimWithLock(std::chrono::milliseconds answerWithin) {
    const std::filesystem::path lockPath = *runtimeFolder_ / lockName;
    // O_CLOEXEC keeps spawned programs from inheriting the descriptor, and with it the flock.
    lockFD_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFD_ < 0) {
        diagnostics_.warning("cannot open " + lockPath.string() + ": " + std::strerror(errno) +
                             ": another start of the program is not noticed");
        return Outcome::unguarded;
    }
    // The lock lasts as long as lockFD_ stays open. Failing to listen still counts as first, since
    // this run holds the lock.
    if (::flock(lockFD_, LOCK_EX | LOCK_NB) == 0) {
        if (!listen())
            diagnostics_.warning("cannot listen for another start of the program: it will not be answered");
        return Outcome::first;
    }
    ::close(lockFD_);
    lockFD_ = -1;
    // The running program holds the lock; its socket may still be coming.
    const std::optional<sockaddr_un> address = socketAddress(*runtimeFolder_ / socketName);
    const auto deadline = std::chrono::steady_clock::now() + answerWithin;
    // Without a usable address the loop is skipped and the outcome is noAnswer. A refused connect
    // means the socket is not bound yet, so it is retried every 50 ms until the deadline; a 10 s
    // wait allows about 200 tries.
    while (address) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const bool answered = writeAll(fd, request) &&
                                  readExactly(fd, answer, std::max(left, std::chrono::milliseconds(1)));
            ::close(fd);
            // Once a connection succeeds, a wrong or missing answer is not retried.
            if (!answered) break;
            diagnostics_.info("already running: the running program opens its settings window");
            return Outcome::handedOver;
        }
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    diagnostics_.error("already running, but the running program did not answer");
    return Outcome::noAnswer;
}

bool SingleInstance::listen() {
    const std::filesystem::path path = *runtimeFolder_ / socketName;
    const std::optional<sockaddr_un> address = socketAddress(path);
    if (!address) return false;
    // The socket is non-blocking, so the accept loop in acceptRequests stops when the queue is
    // empty instead of waiting.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // Left by a run that ended without removing it: the lock says no one listens there.
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
        ::listen(fd, 4) != 0) {
        ::close(fd);
        return false;
    }
    listenFD_ = fd;
    notifier_ = std::make_unique<QSocketNotifier>(listenFD_, QSocketNotifier::Read);
    // The notifier fires on the main thread's event loop while connections are pending.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { acceptRequests(); });
    return true;
}

void SingleInstance::acceptRequests() {
    while (true) {
        const int fd = ::accept4(listenFD_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        // Only the same user reaches the socket (the runtime folder is its own); a caller that says
        // nothing within a moment is dropped.
        const bool asked = readExactly(fd, request, std::chrono::milliseconds(500));
        // The answer is written and the connection closed before onOpenSettings runs, so the
        // asking run is released first. Each silent caller can hold the main thread for up to 500
        // ms.
        if (asked) writeAll(fd, answer);
        ::close(fd);
        if (asked) requested();
    }
}

void SingleInstance::requested() {
    // With onOpenSettings unset, the request does nothing, though it was still answered.
    if (onOpenSettings) onOpenSettings();
}

}  // namespace varnel
