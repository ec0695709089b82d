/*
 * Serves framed requests from checked peers on a run loop. acceptAll takes each connection, and
 * admit either opens it, parks it for the privileged handler, or refuses it. receive drains a
 * session, rejects data from any writer but the checked pid, decodes frames and calls the request
 * handler; send and flush queue replies and retry them on a timer. The shared alive_ flag lets
 * callbacks see that a handler destroyed the server.
 */
#include "Platform/Service/SessionServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "Platform/Service/ListeningSocket.h"

namespace varnel {
namespace {

constexpr auto flushInterval = std::chrono::milliseconds(10);
constexpr auto idleLeeway = std::chrono::milliseconds(500);
// Bytes per recvmsg; a larger request arrives over several reads and is joined by the session's
// reader.
constexpr std::size_t readChunk = 16'384;

}  // namespace

SessionServer::SessionServer(RunLoop& loop, int listener, std::string applicationPath, Handlers handlers)
    : SessionServer(loop, listener, std::move(applicationPath), std::move(handlers), Limits{}) {}

SessionServer::SessionServer(RunLoop& loop, int listener, std::string applicationPath, Handlers handlers,
                             Limits limits)
    : loop_(loop),
      listener_(listener),
      applicationPath_(std::move(applicationPath)),
      handlers_(std::move(handlers)),
      limits_(limits) {}

// Cleared first, so timer callbacks and parked answers arriving during teardown see the server as
// gone.
SessionServer::~SessionServer() {
    *alive_ = false;
    for (auto& [id, session] : sessions_)
        discard(*session);
    for (const auto& parked : parked_) {
        shutdown(parked.fd, SHUT_RDWR);
        close(parked.fd);
    }
    if (listenerWatch_ != 0) loop_.unwatch(listenerWatch_);
    if (listener_ >= 0) close(listener_);
}

bool SessionServer::start() {
    // Set on the listener, so that every connection made from now on has it from its first byte.
    // One made before (while the process started) takes it only at its accept below: what its
    // client wrote between the two would name no writer.
    if (!passCredentials(listener_)) return false;
    listenerWatch_ = loop_.watchReadable(listener_, [this] { acceptAll(); });
    return listenerWatch_ != 0;
}

// Fails when the session has already ended. A reply that can be neither sent nor queued ends the
// session with that outcome.
bool SessionServer::reply(std::uint64_t id, const MessageTree& reply) {
    const auto found = sessions_.find(id);
    if (found == sessions_.end()) return false;
    if (const auto outcome = send(*found->second, reply); outcome != Outcome::open) {
        end(id, outcome);
        return false;
    }
    return true;
}

void SessionServer::acceptAll() {
    while (true) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        // EAGAIN, meaning the backlog is empty, ends this round; so does any other accept failure.
        if (fd < 0) return;
        // A copy of the flag that stays valid even if refuse or admit lets a handler destroy the
        // server.
        const auto alive = alive_;
        // Before the check, which reads the peer's files: without it the writer of a request could
        // not be checked.
        if (!passCredentials(fd)) {
            refuse(fd, PeerRefusal{.reason = "its writers cannot be checked"});
        } else if (auto peer = checkPeerOrRefusal(fd, applicationPath_)) {
            admit(fd, *peer);
        } else {
            refuse(fd, peer.error());
        }
        // A handler may have ended the server.
        if (!*alive) return;
    }
}

void SessionServer::admit(int fd, const PeerCredentials& peer, std::optional<bool> privileged) {
    const auto refusal = [&](std::string reason) {
        return PeerRefusal{
            .pid = peer.pid, .uid = peer.uid, .program = applicationPath_, .reason = std::move(reason)};
    };
    std::size_t ofUid = 0;
    std::size_t shared = 0;
    for (const auto& [id, session] : sessions_) {
        if (session->peer.uid == peer.uid) ++ofUid;
        if (!session->privileged) ++shared;
    }
    // Root is never held to the per-uid limit. With sessionsPerUid 4, a uid holding four sessions,
    // privileged or shared, is refused a fifth before the shared pool is considered.
    if (peer.uid != 0 && ofUid >= limits_.sessionsPerUid)
        return refuse(fd, refusal("too many sessions of its uid"));
    // Only sessions not opened as privileged count against the shared limit, so privileged ones
    // never take its room.
    if (shared < limits_.sessions) return open(fd, peer, false);
    if (!privileged && handlers_.privileged) {
        // One connection of a uid at a time waits for the answer; the loop goes on meanwhile.
        std::function<void(bool)> later;
        const auto token = nextParked_;
        // Parks only when the waiting list has room and holds no connection of this uid. Otherwise
        // the handler gets an empty callback, and without an immediate answer the connection is
        // refused.
        if (parked_.size() < limits_.waiting &&
            std::ranges::find(parked_, peer.uid, [](const Parked& parked) { return parked.peer.uid; }) ==
                parked_.end())
            later = [this, token, alive = std::weak_ptr<bool>(alive_)](bool answer) {
                const auto serving = alive.lock();
                if (serving && *serving) parkedAnswered(token, answer);
            };
        const bool parks = static_cast<bool>(later);
        privileged = handlers_.privileged(peer.uid, std::move(later));
        // An empty answer means the decision will come through `later`; the connection waits in
        // parked_ until then.
        if (!privileged && parks) {
            ++nextParked_;
            parked_.push_back(Parked{.token = token, .fd = fd, .peer = peer});
            return;
        }
    }
    // Reached with the handler's immediate answer, a parked answer, or none at all when there is
    // no privileged handler.
    if (privileged.value_or(false)) return open(fd, peer, true);
    refuse(fd, refusal("too many sessions"));
}

void SessionServer::parkedAnswered(std::uint64_t token, bool privileged) {
    const auto found = std::ranges::find(parked_, token, &Parked::token);
    if (found == parked_.end()) return;
    const auto parked = *found;
    parked_.erase(found);
    // Judged by the room as it is now: sessions may have ended, or come, meanwhile.
    admit(parked.fd, parked.peer, privileged);
}

void SessionServer::open(int fd, const PeerCredentials& peer, bool privileged) {
    // Ids only rise and are never reused, so a callback holding an old id finds no session rather
    // than a newer one.
    const auto id = nextSession_++;
    auto session = std::make_unique<Session>();
    session->id = id;
    session->fd = fd;
    session->peer = peer;
    session->privileged = privileged;
    session->lastRequest = loop_.now();
    session->watch = loop_.watchReadable(fd, [this, id] { readable(id); });
    if (session->watch == 0) {
        close(fd);
        return;
    }
    sessions_.emplace(id, std::move(session));
    scheduleIdle(id, loop_.now() + limits_.idle);
}

void SessionServer::refuse(int fd, const PeerRefusal& refusal) {
    // Shut down as well: a copy of the descriptor (a child between its fork and exec) would
    // otherwise keep the connection open, and the refused peer would wait for its end.
    shutdown(fd, SHUT_RDWR);
    close(fd);
    if (handlers_.refused) handlers_.refused(refusal);
}

// Requires the session to be in sessions_. The callback checks again, because the session may end
// before the timer fires.
void SessionServer::scheduleIdle(std::uint64_t id, ContinuousInstant at) {
    const std::weak_ptr<bool> alive_weak = alive_;
    sessions_.at(id)->idleTimer = loop_.scheduleAt(at, idleLeeway, [this, id, alive_weak](bool cancelled) {
        const auto serving = alive_weak.lock();
        if (cancelled || !serving || !*serving || !sessions_.contains(id)) return;
        auto& session = *sessions_.at(id);
        session.idleTimer.reset();
        const auto deadline = session.lastRequest + limits_.idle;
        // A request since the timer was set has moved the deadline on. With idle 60 s and a
        // request at 40 s, the timer firing at 60 s reschedules for 100 s.
        if (loop_.now() < deadline) {
            scheduleIdle(id, deadline);
        } else if (handlers_.holding && handlers_.holding(id)) {
            scheduleIdle(id, loop_.now() + limits_.idle);
        } else {
            end(id, Outcome::closed);
        }
    });
}

void SessionServer::readable(std::uint64_t id) {
    const auto found = sessions_.find(id);
    if (found == sessions_.end()) return;
    const auto alive = alive_;
    const auto outcome = receive(*found->second);
    // A handler may have ended the process's use of the server (or the server itself).
    if (*alive && outcome != Outcome::open) end(id, outcome);
}

SessionServer::Outcome SessionServer::receive(Session& session) {
    std::array<std::uint8_t, readChunk> buffer{};
    bool closed = false;
    while (true) {
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(ucred))> control{};
        iovec vector{.iov_base = buffer.data(), .iov_len = buffer.size()};
        msghdr message{};
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        // Because SO_PASSCRED is set, each read may carry an SCM_CREDENTIALS message.
        // MSG_CMSG_CLOEXEC sets close-on-exec on any descriptor passed alongside.
        const auto count = recvmsg(session.fd, &message, MSG_CMSG_CLOEXEC);
        if (count > 0) {
            // The kernel hands the pieces of different writers in separate reads, each naming its
            // writer; one without a name, or with another, is no request of the checked peer.
            pid_t writer = 0;
            for (auto* header = CMSG_FIRSTHDR(&message); header != nullptr;
                 header = CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS) {
                    ucred credentials{};
                    std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
                    writer = credentials.pid;
                }
            }
            if (writer != session.peer.pid) {
                if (handlers_.refused)
                    handlers_.refused(
                        PeerRefusal{.pid = writer,
                                    .uid = session.peer.uid,
                                    .program = writer > 0 ? executableOf(writer) : std::string(),
                                    .reason = "a request written by another process than pid " +
                                              std::to_string(session.peer.pid)});
                return Outcome::refused;
            }
            session.reader.append(std::span(buffer.data(), static_cast<std::size_t>(count)));
            continue;
        }
        // EAGAIN means drained and EINTR retries; end of file or any other error marks the
        // connection closed. Frames already read are still handled before the close is reported.
        if (count == 0 || (errno != EAGAIN && errno != EINTR)) closed = true;
        if (count == 0 || errno != EINTR) break;
    }
    const auto alive = alive_;
    while (auto frame = session.reader.next()) {
        // A frame that does not decode ends the session as invalid, and frames after it are not
        // handled.
        if (!frame->has_value()) return Outcome::invalid;
        if (!handlers_.request) continue;
        session.lastRequest = loop_.now();
        auto answer = handlers_.request(session.id, session.peer, **frame);
        // The handler destroyed the server; returning open keeps readable from touching it.
        if (!*alive) return Outcome::open;
        if (answer.cancelled) return Outcome::cancelled;
        if (answer.reply) {
            if (const auto sent = send(session, *answer.reply); sent != Outcome::open) return sent;
        }
    }
    if (closed) return Outcome::closed;
    // A half-read frame starts a single timer, cancelled once the buffer empties. A peer that
    // sends part of a frame and stops is ended after partialFrame.
    if (session.reader.pendingBytes() == 0) {
        if (session.partialTimer) loop_.cancelTimer(*session.partialTimer);
        session.partialTimer.reset();
    } else if (!session.partialTimer) {
        const auto id = session.id;
        const std::weak_ptr<bool> alive_weak = alive_;
        session.partialTimer =
            loop_.scheduleAt(loop_.now() + limits_.partialFrame, std::chrono::milliseconds(100),
                             [this, id, alive_weak](bool cancelled) {
                                 const auto serving = alive_weak.lock();
                                 if (cancelled || !serving || !*serving || !sessions_.contains(id)) return;
                                 sessions_.at(id)->partialTimer.reset();
                                 end(id, Outcome::invalid);
                             });
    }
    return Outcome::open;
}

SessionServer::Outcome SessionServer::send(Session& session, const MessageTree& reply) {
    auto frame = messageFrame(reply);
    if (!frame) return Outcome::invalid;
    session.unsent.insert(session.unsent.end(), frame->begin(), frame->end());
    return flush(session);
}

SessionServer::Outcome SessionServer::flush(Session& session) {
    std::size_t written = 0;
    while (written < session.unsent.size()) {
        const auto count = ::send(session.fd, session.unsent.data() + written,
                                  session.unsent.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else if (count < 0 && errno == EAGAIN) {
            break;
        } else {
            // A send returning 0, or any error other than EINTR and EAGAIN (such as EPIPE), ends
            // the session as closed. MSG_NOSIGNAL turns a broken pipe into that error instead of
            // SIGPIPE.
            return Outcome::closed;
        }
    }
    session.unsent.erase(session.unsent.begin(),
                         session.unsent.begin() + static_cast<std::ptrdiff_t>(written));
    // A peer that stops reading lets unsent grow; once it passes unreadReplies bytes, the session
    // is ended as invalid.
    if (session.unsent.size() > limits_.unreadReplies) return Outcome::invalid;
    if (!session.unsent.empty() && !session.flushTimer) scheduleFlush(session.id);
    return Outcome::open;
}

void SessionServer::scheduleFlush(std::uint64_t id) {
    const std::weak_ptr<bool> alive_weak = alive_;
    sessions_.at(id)->flushTimer =
        loop_.scheduleAt(loop_.now() + flushInterval, flushInterval, [this, id, alive_weak](bool cancelled) {
            const auto serving = alive_weak.lock();
            if (cancelled || !serving || !*serving || !sessions_.contains(id)) return;
            auto& session = *sessions_.at(id);
            session.flushTimer.reset();
            if (const auto outcome = flush(session); outcome != Outcome::open) end(id, outcome);
        });
}

// Removed from the map before any handler runs, so a handler calling reply or end for this id
// finds nothing. The local unique_ptr keeps the session's peer valid for the invalid handler.
void SessionServer::end(std::uint64_t id, Outcome outcome) {
    const auto found = sessions_.find(id);
    if (found == sessions_.end()) return;
    auto session = std::move(found->second);
    sessions_.erase(found);
    discard(*session);
    const auto alive = alive_;
    if (outcome == Outcome::invalid && handlers_.invalid) handlers_.invalid(id, session->peer);
    if (*alive && handlers_.ended) handlers_.ended(id);
}

// Cancels each of the three timers before closing, so none fires for a closed descriptor. shutdown
// ends the connection even where a child holds a copy.
void SessionServer::discard(Session& session) {
    if (session.idleTimer) loop_.cancelTimer(*session.idleTimer);
    if (session.partialTimer) loop_.cancelTimer(*session.partialTimer);
    if (session.flushTimer) loop_.cancelTimer(*session.flushTimer);
    loop_.unwatch(session.watch);
    shutdown(session.fd, SHUT_RDWR);
    close(session.fd);
}

}  // namespace varnel
