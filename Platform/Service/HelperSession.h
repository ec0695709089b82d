#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Diagnostics.h"
#include "Foundation/Executor.h"
#include "Foundation/MessageFrames.h"
#include "Foundation/MessageTree.h"
#include "Foundation/RunLoop.h"

namespace varnel {

/// Where the helpers' sockets are: `<folder>/<serviceName>.sock`.
inline constexpr const char* helperSocketFolder = "/run/varnel";

/// Why a request got no reply: the session could not carry it (a failed send, the helper's end,
/// a frame that does not decode) or, for `sendAndWait`, no reply came in time.
enum class HelperTransportError : std::uint8_t { transport, timedOut };

/// Why the helper's end of a connected socket is not the helper's: the socket file and its folder
/// must be root's (the folder writable by nobody else), and the process that listened on it must
/// run as `helperUid` (root). Under socket activation the listener is systemd or the supervisor,
/// so its executable says nothing; the root-only folder is what makes the path the helper's.
/// Empty when it passes.
std::string untrustedHelperSocketReason(int socket, const std::string& path, uid_t helperUid = 0);

/// The thread the helper sessions read on: one run loop, started with it, stopped and joined when
/// it is destroyed (after every session it carries has closed).
class HelperIOThread {
public:
    HelperIOThread();
    ~HelperIOThread();
    HelperIOThread(const HelperIOThread&) = delete;
    HelperIOThread& operator=(const HelperIOThread&) = delete;

    RunLoop& loop() noexcept { return loop_; }
    /// Stops the loop and joins the thread: no handler runs afterwards. Not on the thread itself.
    void stop();

private:
    RunLoop loop_;
    std::thread thread_;
};

/// One session with a helper over its framed socket, from the application's side.
///
/// Requests are written on the caller's thread; the I/O thread reads the replies and matches them
/// to the requests in order. `send`'s result is posted to `main`; a send that fails at once calls
/// `reply` before `send` returns, and closes the session. `close()` shuts the socket down; results
/// that come after it are dropped. `onClose` runs on `main` once after the session ended, however
/// it ended (`close()` included). A synchronous failure may close the session inside a call: hold
/// the `shared_ptr` across it.
class HelperSession : public std::enable_shared_from_this<HelperSession> {
public:
    using Result = std::expected<MessageTree, HelperTransportError>;
    using Reply = std::function<void(Result)>;

    /// Connects to `socketPath` (close-on-exec) and checks the helper's end
    /// (`untrustedHelperSocketReason`); the error says why there is no session.
    static std::expected<std::shared_ptr<HelperSession>, std::string> connect(
        std::shared_ptr<HelperIOThread> io, Executor& main, const std::string& socketPath,
        std::function<void()> onClose, uid_t helperUid = 0);
    ~HelperSession();
    HelperSession(const HelperSession&) = delete;
    HelperSession& operator=(const HelperSession&) = delete;

    /// Sends `request`; `reply` gets the answer on the main executor.
    void send(const MessageTree& request, Reply reply);
    /// Sends `request` and waits for its answer on the calling thread, at most `deadline`; the
    /// answer does not pass through the main executor.
    Result sendAndWait(const MessageTree& request, Duration deadline = std::chrono::seconds(1));
    /// Shuts the session down.
    void close();
    bool isOpen() const;
    /// Forgets every request unanswered, without calling them, and the session with them: its
    /// I/O thread has stopped (its connector is gone).
    void abandon();

private:
    struct Pending {
        // Called on the I/O thread; it posts to main itself when it must.
        std::function<void(Result)> deliver;
    };

    HelperSession(std::shared_ptr<HelperIOThread> io, Executor& main, int fd, std::function<void()> onClose);
    void start();
    bool wasClosed() const;
    bool enqueue(const MessageTree& request, std::function<void(Result)> deliver);
    void readable();
    void end();

    std::shared_ptr<HelperIOThread> io_;
    Executor& main_;
    int fd_;
    std::function<void()> onClose_;
    mutable std::mutex lock_;
    // Guarded by lock_.
    std::deque<Pending> pending_;
    bool ended_ = false;
    bool closed_ = false;
    // The I/O thread's alone.
    WatchID watch_ = 0;
    MessageFrameReader reader_;
};

/// Opens sessions with one helper, on one I/O thread; reports a refused or failed connect, and
/// the first success after one, as one line each.
class HelperConnector {
public:
    HelperConnector(Executor& main, std::string socketPath, Diagnostics log, uid_t helperUid = 0);
    /// Stops the I/O thread: sessions still held get nothing more, and no `onClose`.
    ~HelperConnector();
    HelperConnector(const HelperConnector&) = delete;
    HelperConnector& operator=(const HelperConnector&) = delete;

    std::expected<std::shared_ptr<HelperSession>, std::string> connect(std::function<void()> onClose);
    const std::string& socketPath() const noexcept { return socketPath_; }

private:
    Executor& main_;
    std::string socketPath_;
    Diagnostics log_;
    uid_t helperUid_;
    std::shared_ptr<HelperIOThread> io_;
    std::vector<std::weak_ptr<HelperSession>> sessions_;
    std::string lastFailure_;
};

/// `<folder>/<serviceName>.sock`.
std::string helperSocketPath(const std::string& serviceName, const std::string& folder = helperSocketFolder);

}  // namespace varnel
