/*
 * Connects to a helper's Unix socket, checks the socket, its folder and the listening process,
 * then carries framed requests over it. Requests are written on the caller's thread under the
 * session lock and queued as pending deliveries. The I/O thread hands each reply to the oldest
 * pending delivery, so order alone pairs replies with requests. A session ends once, on end of
 * stream, a read error, or a bad or unrequested frame; it then fails every pending request and
 * posts onClose to main. HelperConnector creates the I/O thread lazily and abandons surviving
 * sessions after stopping it.
 */
#include "Platform/Service/HelperSession.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <optional>

namespace varnel {

// lstat makes a symbolic link count as neither folder nor socket. The folder must be uid 0
// whatever helperUid is; only the listening process is compared with helperUid.
std::string untrustedHelperSocketReason(int socket, const std::string& path, uid_t helperUid) {
    const auto folder = std::filesystem::path(path).parent_path().string();
    struct stat folderStatus {};
    if (lstat(folder.c_str(), &folderStatus) != 0 || !S_ISDIR(folderStatus.st_mode))
        return folder + " is not a folder";
    if (folderStatus.st_uid != 0) return folder + " is not root's";
    if ((folderStatus.st_mode & (S_IWGRP | S_IWOTH)) != 0) return folder + " is writable by others than root";
    struct stat socketStatus {};
    if (lstat(path.c_str(), &socketStatus) != 0 || !S_ISSOCK(socketStatus.st_mode))
        return path + " is not a socket";
    if (socketStatus.st_uid != 0) return path + " is not root's";
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer)
        return "the listener of " + path + " is not known";
    if (peer.uid != helperUid) return "the listener of " + path + " does not run as root";
    return {};
}

// For example, "svc" with "/run/varnel" gives "/run/varnel/svc.sock".
std::string helperSocketPath(const std::string& serviceName, const std::string& folder) {
    return folder + "/" + serviceName + ".sock";
}

// loop_ is declared before thread_, so the loop is built before the thread starts running it.
HelperIOThread::HelperIOThread() : thread_([this] { loop_.run(); }) {}

HelperIOThread::~HelperIOThread() { stop(); }

void HelperIOThread::stop() {
    // After a join the thread is no longer joinable, so a second stop, such as the destructor's,
    // does nothing.
    if (!thread_.joinable()) return;
    // Jobs posted before this one run first.
    loop_.post([this] { loop_.stop(); });
    thread_.join();
}

namespace {

/// A connected stream socket to `path`, or -1.
int connectedSocket(const std::string& path) {
    sockaddr_un address{};
    // The zeroed address must keep its terminating NUL, so a path of sizeof sun_path bytes or more
    // is refused rather than cut.
    if (path.size() >= sizeof address.sun_path) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    int result = 0;
    do {
        result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// Writes all of `bytes`, blocking; false when the socket cannot take them.
bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE failure instead of a SIGPIPE. Partial
        // sends continue where they stopped.
        const auto count = ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace

std::expected<std::shared_ptr<HelperSession>, std::string> HelperSession::connect(
    std::shared_ptr<HelperIOThread> io, Executor& main, const std::string& socketPath,
    std::function<void()> onClose, uid_t helperUid) {
    const int fd = connectedSocket(socketPath);
    if (fd < 0) return std::unexpected(socketPath + " cannot be connected to");
    if (auto reason = untrustedHelperSocketReason(fd, socketPath, helperUid); !reason.empty()) {
        ::close(fd);
        return std::unexpected(reason);
    }
    // The constructor is private, hence new. start needs shared_from_this, so it runs only once a
    // shared_ptr owns the session.
    std::shared_ptr<HelperSession> session(new HelperSession(std::move(io), main, fd, std::move(onClose)));
    session->start();
    // Returning the error drops the only reference: the destructor closes the socket.
    if (session->watch_ == 0) return std::unexpected("the I/O thread cannot watch " + socketPath);
    return session;
}

HelperSession::HelperSession(std::shared_ptr<HelperIOThread> io, Executor& main, int fd,
                             std::function<void()> onClose)
    : io_(std::move(io)), main_(main), fd_(fd), onClose_(std::move(onClose)) {}

HelperSession::~HelperSession() {
    if (watch_ != 0) io_->loop().unwatch(watch_);
    ::close(fd_);
}

void HelperSession::start() {
    std::weak_ptr<HelperSession> weak = shared_from_this();
    watch_ = io_->loop().watchReadable(fd_, [this, weak] {
        auto self = weak.lock();
        if (!self) return;
        readable();
        // The last owner may have let go meanwhile: the session ends on the main thread, never on
        // the thread its destructor would wait for.
        main_.post([self = std::move(self)] {});
    });
    // With no watch nothing reads replies, so the session is marked ended and closed and enqueue
    // refuses everything.
    if (watch_ == 0) {
        std::scoped_lock lock(lock_);
        ended_ = closed_ = true;
    }
}

bool HelperSession::wasClosed() const {
    std::scoped_lock lock(lock_);
    return closed_;
}

bool HelperSession::isOpen() const {
    std::scoped_lock lock(lock_);
    return !ended_ && !closed_;
}

bool HelperSession::enqueue(const MessageTree& request, std::function<void(Result)> deliver) {
    const auto frame = messageFrame(request);
    std::unique_lock lock(lock_);
    if (ended_ || closed_ || !frame) return false;
    // Queued before the write, so that a reply that comes at once finds its request.
    pending_.push_back({std::move(deliver)});
    // Writing under lock_ keeps frames from different threads apart and keeps pending_ in the
    // order the frames reached the socket.
    if (writeAll(fd_, *frame)) return true;
    // lock_ is still held, so the back entry is the one just queued.
    pending_.pop_back();
    return false;
}

void HelperSession::send(const MessageTree& request, Reply reply) {
    auto self = shared_from_this();
    std::weak_ptr<HelperSession> weak = self;
    // Shared so that the delivery lambda and the failure path below call the same Reply.
    auto shared = std::make_shared<Reply>(std::move(reply));
    const bool sent = enqueue(request, [this, weak, shared](Result result) {
        main_.post([weak, shared, result = std::move(result)]() mutable {
            // A result that comes after close(), or once nobody holds the session, is dropped.
            const auto session = weak.lock();
            if (!session || session->wasClosed()) return;
            (*shared)(std::move(result));
        });
    });
    if (sent) return;
    (*shared)(std::unexpected(HelperTransportError::transport));
    close();
}

HelperSession::Result HelperSession::sendAndWait(const MessageTree& request, Duration deadline) {
    struct Box {
        std::mutex lock;
        std::condition_variable done;
        std::optional<Result> result;
    };
    auto self = shared_from_this();
    // Shared with the delivery, which may run on the I/O thread after this call has timed out and
    // returned.
    const auto box = std::make_shared<Box>();
    const bool sent = enqueue(request, [box](Result result) {
        std::scoped_lock lock(box->lock);
        box->result = std::move(result);
        box->done.notify_all();
    });
    if (!sent) {
        close();
        return std::unexpected(HelperTransportError::transport);
    }
    std::unique_lock lock(box->lock);
    // On timeout the request stays in pending_. Its late reply still takes its place in order, so
    // later replies reach their own requests.
    if (!box->done.wait_for(lock, deadline, [&] { return box->result.has_value(); }))
        return std::unexpected(HelperTransportError::timedOut);
    return std::move(*box->result);
}

void HelperSession::close() {
    {
        std::scoped_lock lock(lock_);
        if (closed_) return;
        closed_ = true;
        // The I/O thread sees the end of the stream and ends the session.
        if (!ended_) ::shutdown(fd_, SHUT_RDWR);
    }
}

void HelperSession::abandon() {
    std::deque<Pending> forgotten;
    {
        std::scoped_lock lock(lock_);
        // enqueue now refuses and end() does nothing. Clearing onClose_ leaves a close job already
        // posted to main nothing to call.
        ended_ = closed_ = true;
        forgotten.swap(pending_);
        onClose_ = nullptr;
    }
    // Outside the lock: a forgotten reply may hold the last reference to this session.
    auto keep = shared_from_this();
    forgotten.clear();
}

void HelperSession::readable() {
    std::uint8_t buffer[16384];
    // MSG_DONTWAIT keeps a wakeup with nothing to read from blocking the loop. A count of 0 (the
    // helper closed, or close() shut the socket) ends the session.
    const auto count = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (count <= 0) return end();
    reader_.append(std::span(buffer, static_cast<std::size_t>(count)));
    while (auto frame = reader_.next()) {
        // After an undecodable frame, no later frame could be paired with its request.
        if (!frame->has_value()) return end();
        Pending pending;
        {
            std::scoped_lock lock(lock_);
            if (!pending_.empty()) {
                pending = std::move(pending_.front());
                pending_.pop_front();
            }
        }
        // A reply nothing asked for: the helper does not speak this protocol.
        if (!pending.deliver) return end();
        // Called outside lock_, so a delivery that posts or wakes a waiter cannot deadlock against
        // enqueue.
        pending.deliver(std::move(**frame));
    }
}

void HelperSession::end() {
    std::deque<Pending> unanswered;
    {
        std::scoped_lock lock(lock_);
        // ended_ makes each pending request fail once and onClose be posted once.
        if (ended_) return;
        ended_ = true;
        unanswered.swap(pending_);
    }
    io_->loop().unwatch(watch_);
    watch_ = 0;
    ::shutdown(fd_, SHUT_RDWR);
    // send's deliveries post the error to main, where it is dropped after close(). sendAndWait's
    // wake their waiter before its deadline.
    for (auto& pending : unanswered)
        pending.deliver(std::unexpected(HelperTransportError::transport));
    // The job holds the session until onClose has run on main.
    main_.post([self = shared_from_this()] {
        if (self->onClose_) self->onClose_();
    });
}

HelperConnector::HelperConnector(Executor& main, std::string socketPath, Diagnostics log, uid_t helperUid)
    : main_(main), socketPath_(std::move(socketPath)), log_(std::move(log)), helperUid_(helperUid) {}

HelperConnector::~HelperConnector() {
    if (!io_) return;
    // Stopped first, so no handler runs while sessions drop their pending requests.
    io_->stop();
    for (const auto& weak : sessions_)
        if (const auto session = weak.lock()) session->abandon();
}

std::expected<std::shared_ptr<HelperSession>, std::string> HelperConnector::connect(
    std::function<void()> onClose) {
    if (!io_) io_ = std::make_shared<HelperIOThread>();
    std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
    auto session = HelperSession::connect(io_, main_, socketPath_, std::move(onClose), helperUid_);
    if (!session) {
        // For example, two failures with the same reason log one warning. A success after them
        // logs one info line and clears the reason. A success with no failure before it logs
        // nothing.
        if (session.error() != lastFailure_) log_.warning("no helper session: " + session.error());
        lastFailure_ = session.error();
    } else if (sessions_.push_back(*session); !lastFailure_.empty()) {
        log_.info("helper session opened on " + socketPath_);
        lastFailure_.clear();
    }
    return session;
}

}  // namespace varnel
