/*
 * Answers console-dependent requests either at once or after logind replies, keeping each
 * session's requests in order. `request` handles a request on the spot when nothing of its session
 * waits and the answer is known; otherwise it queues a Waiting entry and, if the request asks,
 * puts a question to ConsoleWatch. That question's callback records the answer and calls
 * `answerWaiting`, which handles ready entries and sends their replies through `reply_`. The
 * shared `alive_` flag lets callbacks, and handlers that destroy this object, return without
 * touching it.
 */
#include "Platform/Service/ConsoleRequests.h"

#include <algorithm>
#include <string>
#include <vector>

namespace varnel {

ConsoleRequests::ConsoleRequests(ConsoleWatch& console, PeerLog& log, Reply reply)
    : console_(console), log_(log), reply_(std::move(reply)) {}

// ConsoleWatch callbacks hold copies of this flag, so after this they return without reaching
// freed members.
ConsoleRequests::~ConsoleRequests() { *alive_ = false; }

SessionServer::Answer ConsoleRequests::request(std::uint64_t session, const PeerCredentials& peer, bool asks,
                                               Handle handle) {
    // A session's requests are answered in order: one behind another of its own that waits, waits.
    const auto queued = static_cast<std::size_t>(std::ranges::count(waiting_, session, &Waiting::session));
    // Even a request that asks nothing is queued when an earlier one of its session waits, so it
    // is answered after that one.
    if (queued == 0) {
        if (!asks) return handle(ConsoleAnswer::no);
        if (const auto known = console_.kept(peer.uid))
            return handle(*known ? ConsoleAnswer::yes : ConsoleAnswer::no);
    } else if (queued >= waitingPerSession) {
        log_.warning(peer.uid, "too many requests waiting for the login manager: session cancelled");
        return SessionServer::Answer::cancel();
    }
    // Entries are found again by token, because erasing from the deque moves their positions.
    const auto token = nextToken_++;
    waiting_.push_back(Waiting{.token = token,
                               .session = session,
                               .handle = std::move(handle),
                               .asks = asks,
                               .console = std::nullopt});
    // A request that asks nothing is queued without a question and is handled once those ahead of
    // it in its session have been handled.
    if (asks)
        console_.ask(peer.uid, [this, token, alive = alive_](ConsoleAnswer answer) {
            if (!*alive) return;
            const auto found = std::ranges::find(waiting_, token, &Waiting::token);
            if (found == waiting_.end()) return;  // its session ended
            found->console = answer;
            answerWaiting();
        });
    return {};
}

void ConsoleRequests::sessionEnded(std::uint64_t session) {
    std::erase_if(waiting_, [session](const Waiting& waiting) { return waiting.session == session; });
}

bool ConsoleRequests::waiting(std::uint64_t session) const {
    return std::ranges::find(waiting_, session, &Waiting::session) != waiting_.end();
}

void ConsoleRequests::answerWaiting() {
    // The first request whose answer came and that waits behind none of its session's, one at a
    // time: a reply may end its session, and that session's requests with it.
    while (true) {
        std::vector<std::uint64_t> behind;
        auto ready = waiting_.end();
        // Sessions in `behind` have an earlier entry still without an answer. With A1
        // (unanswered), B1 (answered) and A2 (asks nothing) queued, B1 is handled and A2 stays.
        for (auto at = waiting_.begin(); at != waiting_.end(); ++at) {
            if (std::ranges::find(behind, at->session) != behind.end()) continue;
            if (!at->asks || at->console) {
                ready = at;
                break;
            }
            behind.push_back(at->session);
        }
        if (ready == waiting_.end()) return;
        // The entry is removed before its handler runs, since the handler or the reply may end
        // sessions or destroy this; each pass then scans again from the start.
        auto waiting = std::move(*ready);
        waiting_.erase(ready);
        const auto alive = alive_;
        const auto answer = waiting.handle(waiting.console.value_or(ConsoleAnswer::no));
        if (!*alive) return;
        if (answer.reply) reply_(waiting.session, *answer.reply);
        if (!*alive) return;
    }
}

std::optional<bool> ConsoleRequests::privileged(uid_t uid, std::function<void(bool)> later) {
    // Root is admitted without asking logind.
    if (uid == 0) return true;
    if (const auto known = console_.kept(uid)) return known;
    // Without `later`, an unknown answer gives nullopt and nothing is asked.
    if (later)
        console_.ask(uid, [this, uid, later = std::move(later), alive = alive_](ConsoleAnswer answer) {
            if (!*alive) return;
            if (answer == ConsoleAnswer::unanswered)
                log_.warning(uid, "the login manager did not answer whether uid " + std::to_string(uid) +
                                      " is the user at the console: its connection counts as another "
                                      "user's");
            later(answer == ConsoleAnswer::yes);
        });
    return std::nullopt;
}

}  // namespace varnel
