#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/MessageTree.h"
#include "Platform/Service/ConsoleUser.h"
#include "Platform/Service/PeerCheck.h"
#include "Platform/Service/PeerLog.h"
#include "Platform/Service/SessionServer.h"

namespace varnel {

/// A helper's requests that depend on whether their peer sits at the console, judged without
/// waiting for logind: from its answers kept (ConsoleWatch::kept), or once it answered a question
/// asked without waiting (ConsoleWatch::ask). The loop, the other sessions and the timers go on
/// meanwhile; a session's later requests wait behind its own, so that each session is answered in
/// order. Built and used on the loop's thread.
class ConsoleRequests {
public:
    /// The requests of one session waiting for logind's answer (or behind one of its own that
    /// does): beyond these the session is cancelled, so that a flood meanwhile holds no memory.
    static constexpr std::size_t waitingPerSession = 16;

    /// Handles a request with logind's answer on its peer: `no` for a request that does not ask,
    /// `unanswered` when logind left the question unanswered for `ConsoleWatch::patience`.
    using Handle = std::function<SessionServer::Answer(ConsoleAnswer console)>;
    /// Sends the reply of a request answered later on its session.
    using Reply = std::function<void(std::uint64_t session, const MessageTree& reply)>;

    /// `console`, `log` and what `reply` sends through outlive this.
    ConsoleRequests(ConsoleWatch& console, PeerLog& log, Reply reply);
    /// Its requests still waiting are never handled, nor its `later` admissions told.
    ~ConsoleRequests();
    ConsoleRequests(const ConsoleRequests&) = delete;
    ConsoleRequests& operator=(const ConsoleRequests&) = delete;

    /// A request of `session` from `peer`, `asks` whether it depends on the console. Handled now
    /// when no earlier request of the session waits and it asks nothing or logind's answer is
    /// kept; otherwise later, its reply sent through `reply` (the answer returned is then none).
    /// The session is cancelled when `waitingPerSession` of its requests wait already.
    SessionServer::Answer request(std::uint64_t session, const PeerCredentials& peer, bool asks,
                                  Handle handle);
    /// Drops the session's waiting requests: they are never handled.
    void sessionEnded(std::uint64_t session);
    /// Whether a request of `session` waits (logind's patience watches it, not the idle limit).
    bool waiting(std::uint64_t session) const;

    /// The SessionServer's `privileged` handler: root, and the user at the console, are admitted
    /// past the total of sessions. From logind's answers kept; when the answer is not kept and
    /// `later` is given, logind is asked without waiting and `later` told its answer (a question
    /// left unanswered counts as another user's, and the log says logind did not answer).
    std::optional<bool> privileged(uid_t uid, std::function<void(bool)> later);

private:
    struct Waiting {
        std::uint64_t token = 0;
        std::uint64_t session = 0;
        Handle handle;
        // Whether it needs logind's answer, and the answer once it came.
        bool asks = false;
        std::optional<ConsoleAnswer> console;
    };

    /// Handles the waiting requests that can be, in order within each session.
    void answerWaiting();

    ConsoleWatch& console_;
    PeerLog& log_;
    Reply reply_;
    // In the order they came.
    std::deque<Waiting> waiting_;
    std::uint64_t nextToken_ = 1;
    // False once this is gone, for the answers logind gives after.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace varnel
