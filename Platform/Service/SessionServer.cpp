#include "Platform/Service/SessionServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace varnel {
namespace {

constexpr auto flushInterval = std::chrono::milliseconds(10);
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

SessionServer::~SessionServer() {
    *alive_ = false;
    for (auto& [id, session] : sessions_)
        discard(*session);
    if (listenerWatch_ != 0) loop_.unwatch(listenerWatch_);
    if (listener_ >= 0) close(listener_);
}

bool SessionServer::start() {
    listenerWatch_ = loop_.watchReadable(listener_, [this] { acceptAll(); });
    return listenerWatch_ != 0;
}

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
        if (fd < 0) return;
        const auto peer =
            sessions_.size() < limits_.sessions ? checkPeer(fd, applicationPath_) : std::nullopt;
        if (!peer) {
            close(fd);
            continue;
        }
        const auto id = nextSession_++;
        auto session = std::make_unique<Session>();
        session->id = id;
        session->fd = fd;
        session->peer = *peer;
        session->watch = loop_.watchReadable(fd, [this, id] { readable(id); });
        if (session->watch == 0) {
            close(fd);
            continue;
        }
        sessions_.emplace(id, std::move(session));
    }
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
        const auto count = recv(session.fd, buffer.data(), buffer.size(), 0);
        if (count > 0) {
            session.reader.append(std::span(buffer.data(), static_cast<std::size_t>(count)));
            continue;
        }
        if (count == 0 || (errno != EAGAIN && errno != EINTR)) closed = true;
        if (count == 0 || errno != EINTR) break;
    }
    const auto alive = alive_;
    while (auto frame = session.reader.next()) {
        if (!frame->has_value()) return Outcome::invalid;
        if (!handlers_.request) continue;
        auto answer = handlers_.request(session.id, session.peer, **frame);
        if (!*alive) return Outcome::open;
        if (answer.cancelled) return Outcome::cancelled;
        if (answer.reply) {
            if (const auto sent = send(session, *answer.reply); sent != Outcome::open) return sent;
        }
    }
    if (closed) return Outcome::closed;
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
            return Outcome::closed;
        }
    }
    session.unsent.erase(session.unsent.begin(),
                         session.unsent.begin() + static_cast<std::ptrdiff_t>(written));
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

void SessionServer::end(std::uint64_t id, Outcome outcome) {
    const auto found = sessions_.find(id);
    if (found == sessions_.end()) return;
    auto session = std::move(found->second);
    sessions_.erase(found);
    discard(*session);
    const auto alive = alive_;
    if (outcome == Outcome::invalid && handlers_.invalid) handlers_.invalid(id);
    if (*alive && handlers_.ended) handlers_.ended(id);
}

void SessionServer::discard(Session& session) {
    if (session.partialTimer) loop_.cancelTimer(*session.partialTimer);
    if (session.flushTimer) loop_.cancelTimer(*session.flushTimer);
    loop_.unwatch(session.watch);
    shutdown(session.fd, SHUT_RDWR);
    close(session.fd);
}

}  // namespace varnel
