#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/MessageFrames.h"
#include "Foundation/MessageTree.h"
#include "Foundation/RunLoop.h"
#include "Platform/Service/PeerCheck.h"

namespace varnel {

/// The listener and the sessions of a helper, on the helper's one run loop: every handler below
/// runs on the loop's thread, one at a time.
///
/// Each connection is accepted (close-on-exec, non-blocking) and checked (`checkPeer` against the
/// application path) before one byte is read from it. A refused peer, or one beyond the limits of
/// sessions, is closed at once and reported to `refused`. The limits: each uid but root has at most
/// `sessionsPerUid` sessions, and all of them together at most `sessions`, except that a uid the
/// `privileged` handler names (root, the user at the console) is admitted past that total, so that
/// other users cannot fill it for them. When the handler cannot tell at once, the connection waits
/// for its answer, neither admitted nor counted, while the loop goes on: one connection of a uid at
/// a time, `waiting` of all uids at most; a further one past the total whose answer is not known at
/// once is refused meanwhile. An accepted connection becomes a session with the next id (1, 2, …
/// for the life of the server). It carries frames (MessageFrames) both
/// ways, a reply for each request that has one, in order.
///
/// Every byte of a request must be written by the process checked at accept: the kernel tells the
/// writer of each piece (SO_PASSCRED), and a piece another process wrote (one that inherited the
/// socket, or the one left behind when the checked process executed the application) ends the
/// session at once, reported to `refused`, without its request being read.
///
/// A session is cancelled, without a reply, when a frame or its tree does not decode, when a frame
/// has stood incomplete for the partial-frame limit, or when the replies its peer left unread
/// exceed the unread-reply limit. A session that completes no request within the idle limit (from
/// its start or its last request) is closed, unless the `holding` handler says it holds something
/// whose own deadline watches it (a lease, an answer it waits for).
class SessionServer {
public:
    struct Limits {
        std::size_t sessions = 16;
        std::size_t sessionsPerUid = 4;
        std::size_t waiting = 4;
        std::chrono::nanoseconds idle = std::chrono::seconds(10);
        std::chrono::nanoseconds partialFrame = std::chrono::seconds(10);
        std::size_t unreadReplies = 65'536;
    };

    /// What a request leads to: a reply, none, or the session's cancellation (without a reply;
    /// `invalid` is not called, the handler said what it needed to).
    struct Answer {
        Answer(std::optional<MessageTree> reply_ = std::nullopt) : reply(std::move(reply_)) {}
        Answer(MessageTree reply_) : reply(std::move(reply_)) {}
        static Answer cancel() {
            Answer answer;
            answer.cancelled = true;
            return answer;
        }
        std::optional<MessageTree> reply;
        bool cancelled = false;
    };

    struct Handlers {
        /// A request of session `id`.
        std::function<Answer(std::uint64_t id, const PeerCredentials& peer, const MessageTree& request)>
            request;
        /// Session `id` broke a rule above and is being cancelled (before `ended`).
        std::function<void(std::uint64_t id, const PeerCredentials& peer)> invalid;
        /// Session `id` ended: its peer closed it, or it was cancelled.
        std::function<void(std::uint64_t id)> ended;
        /// A connection refused, or a session ended for a request another process wrote.
        std::function<void(const PeerRefusal& refusal)> refused;
        /// Whether `uid` is admitted past the total of sessions, asked only when the total is
        /// reached; none: no uid is. It returns the answer it has at once. When it has none and
        /// `later` is given, it must call `later` once with the answer, on the loop's thread and
        /// never within this call: the connection waits for it (the room is judged again then).
        /// Without `later` (no connection more may wait), none counts as no.
        std::function<std::optional<bool>(uid_t uid, std::function<void(bool)> later)> privileged;
        /// Whether session `id` is kept although idle. None: no session is.
        std::function<bool(std::uint64_t id)> holding;
    };

    /// Takes the listening socket `listener` (closed with the server).
    SessionServer(RunLoop& loop, int listener, std::string applicationPath, Handlers handlers);
    SessionServer(RunLoop& loop, int listener, std::string applicationPath, Handlers handlers, Limits limits);
    /// Closes every session (without calling `ended`) and the listener. On the loop's thread, or
    /// once the loop no longer runs.
    ~SessionServer();
    SessionServer(const SessionServer&) = delete;
    SessionServer& operator=(const SessionServer&) = delete;

    /// Starts accepting. Returns false when the listener cannot be watched.
    bool start();
    /// The number of open sessions.
    std::size_t sessionCount() const noexcept { return sessions_.size(); }
    /// Sends `reply` on session `id` after its request's handler returned without one: an answer
    /// that waits for something else to end. False when the session is gone; a session the reply
    /// cannot be sent on is ended as a failed send of the handler's own reply would end it.
    bool reply(std::uint64_t id, const MessageTree& reply);

private:
    struct Session {
        std::uint64_t id = 0;
        int fd = -1;
        PeerCredentials peer;
        bool privileged = false;
        WatchID watch = 0;
        MessageFrameReader reader;
        ContinuousInstant lastRequest;
        std::optional<TimerID> idleTimer;
        std::optional<TimerID> partialTimer;
        std::optional<TimerID> flushTimer;
        std::vector<std::uint8_t> unsent;
    };
    /// A connection past the total that waits for the `privileged` handler's answer.
    struct Parked {
        std::uint64_t token = 0;
        int fd = -1;
        PeerCredentials peer;
    };
    enum class Outcome { open, closed, invalid, cancelled, refused };

    void acceptAll();
    /// Admits the checked connection `fd` of `peer`, refuses it, or parks it for the `privileged`
    /// handler's answer; `privileged` is that answer once known.
    void admit(int fd, const PeerCredentials& peer, std::optional<bool> privileged = std::nullopt);
    /// The waiting connection `token` has the `privileged` handler's answer.
    void parkedAnswered(std::uint64_t token, bool privileged);
    /// Makes the admitted connection `fd` of `peer` a session.
    void open(int fd, const PeerCredentials& peer, bool privileged);
    /// Closes the connection `fd` and reports `refusal`.
    void refuse(int fd, const PeerRefusal& refusal);
    void scheduleIdle(std::uint64_t id, ContinuousInstant at);
    void readable(std::uint64_t id);
    Outcome receive(Session& session);
    Outcome send(Session& session, const MessageTree& reply);
    Outcome flush(Session& session);
    void scheduleFlush(std::uint64_t id);
    void end(std::uint64_t id, Outcome outcome);
    void discard(Session& session);

    RunLoop& loop_;
    int listener_;
    std::string applicationPath_;
    Handlers handlers_;
    Limits limits_;
    WatchID listenerWatch_ = 0;
    std::uint64_t nextSession_ = 1;
    std::map<std::uint64_t, std::unique_ptr<Session>> sessions_;
    std::vector<Parked> parked_;
    std::uint64_t nextParked_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace varnel
