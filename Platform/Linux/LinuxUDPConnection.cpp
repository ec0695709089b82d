/*
 * Implements a connected UDP socket whose state changes and results are posted as callbacks on the
 * executor given to start. start takes the host as a numeric IPv4 or IPv6 address, connects a
 * non-blocking socket, creates an eventfd and launches a receiver thread. send writes on the
 * caller's thread, while receiveMessage stores one pending completion for the receiver thread to
 * fulfil. The eventfd wakes the thread's poll whenever the pending request or the cancelled flag
 * changes. cancel joins the thread before the destructor closes both descriptors.
 */
#include "Platform/Linux/LinuxUDPConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace varnel {

namespace {

constexpr const char* receiverThreadName = "Varnel udp";

}  // namespace

LinuxUDPConnection::LinuxUDPConnection(std::string host, std::uint16_t port)
    : host_(std::move(host)), port_(port) {}

LinuxUDPConnection::~LinuxUDPConnection() {
    cancel();
    if (socket_ >= 0) close(socket_);
    if (wake_ >= 0) close(wake_);
}

std::unique_ptr<UDPConnection> LinuxUDPConnection::make(const std::string& host, std::uint16_t port) {
    return std::make_unique<LinuxUDPConnection>(host, port);
}

void LinuxUDPConnection::setStateHandler(StateHandler handler) { stateHandler_ = std::move(handler); }

// The handler is copied at posting time, so a handler set later does not see states already
// posted. queue_ must already be set by start.
void LinuxUDPConnection::postState(State state) {
    queue_->post([handler = stateHandler_, state] {
        if (handler) handler(state);
    });
}

void LinuxUDPConnection::start(Executor& queue) {
    {
        const std::lock_guard lock(mutex_);
        // Only the first start on a connection that is not cancelled goes ahead. Later calls, and
        // any start after cancel, do nothing and post no state.
        if (cancelled_ || queue_ != nullptr) return;
        queue_ = &queue;
    }
    postState(State::preparing);

    sockaddr_storage address{};
    socklen_t addressLength = 0;
    auto* ipv4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&address);
    // Only numeric addresses are accepted: a host name matches neither family, and the connection
    // fails without any lookup.
    if (inet_pton(AF_INET, host_.c_str(), &ipv4->sin_addr) == 1) {
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(port_);
        addressLength = sizeof(sockaddr_in);
    } else if (inet_pton(AF_INET6, host_.c_str(), &ipv6->sin6_addr) == 1) {
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(port_);
        addressLength = sizeof(sockaddr_in6);
    } else {
        postState(State::failed);
        return;
    }

    const int fd = socket(address.ss_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        postState(State::failed);
        return;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), addressLength) != 0) {
        const int error = errno;
        close(fd);
        // No route (no network of this family) is worth waiting for; anything else is a failure.
        postState(error == ENETUNREACH || error == EHOSTUNREACH || error == EADDRNOTAVAIL ? State::waiting
                                                                                          : State::failed);
        return;
    }
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        close(fd);
        postState(State::failed);
        return;
    }
    // The descriptors are stored before the thread starts, because receiveLoop reads socket_ and
    // wake_ without the lock.
    socket_ = fd;
    wake_ = wake;
    receiver_ = std::thread([this] { receiveLoop(); });
    pthread_setname_np(receiver_.native_handle(), receiverThreadName);
    postState(State::ready);
}

void LinuxUDPConnection::send(std::vector<std::uint8_t> message, SendCompletion completion) {
    {
        const std::lock_guard lock(mutex_);
        if (cancelled_ || queue_ == nullptr) return;
    }
    // Without a socket (start failed or is waiting), the completion still runs with failed set to
    // true. EINTR is retried; any other error or a partial send counts as a failure.
    bool failed = socket_ < 0;
    if (!failed) {
        ssize_t sent = -1;
        do {
            sent = ::send(socket_, message.data(), message.size(), MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        failed = sent < 0 || static_cast<std::size_t>(sent) != message.size();
    }
    queue_->post([completion = std::move(completion), failed]() mutable { completion(failed); });
}

void LinuxUDPConnection::receiveMessage(ReceiveCompletion completion) {
    {
        const std::lock_guard lock(mutex_);
        if (cancelled_ || queue_ == nullptr) return;
        if (socket_ >= 0) {
            // A newer request replaces an unanswered one, and the older completion is dropped
            // without being called.
            pending_ = std::move(completion);
        }
    }
    // With no socket, the request is answered at once with a failed, empty datagram.
    if (socket_ < 0) {
        queue_->post([completion = std::move(completion)]() mutable { completion(Datagram{{}, 0, true}); });
        return;
    }
    // Wakes the receiver so it rebuilds its poll set and starts watching the socket.
    wake();
}

void LinuxUDPConnection::cancel() {
    {
        const std::lock_guard lock(mutex_);
        if (cancelled_) return;
        cancelled_ = true;
        pending_.reset();
    }
    // Waking before joining breaks the receiver out of its indefinite poll, so it sees cancelled_
    // and returns.
    if (receiver_.joinable()) {
        wake();
        receiver_.join();
    }
    if (queue_ != nullptr) postState(State::cancelled);
}

void LinuxUDPConnection::wake() {
    const std::uint64_t one = 1;
    // The counter only has to become non-zero; a full counter (EAGAIN) already is.
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
}

void LinuxUDPConnection::receiveLoop() {
    std::vector<std::uint8_t> buffer(keptBytes);
    while (true) {
        bool wanted = false;
        {
            const std::lock_guard lock(mutex_);
            if (cancelled_) return;
            wanted = pending_.has_value();
        }
        // The socket is watched only while a receive is pending: unread datagrams stay queued in
        // the kernel, and a pending socket error is not reported over and over.
        pollfd fds[2] = {{wake_, POLLIN, 0}, {wanted ? socket_ : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            postState(State::failed);
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
        }
        if (!wanted || fds[1].revents == 0) continue;

        Datagram datagram;
        // MSG_TRUNC makes recv return the datagram's full length even when the datagram is larger
        // than the buffer. In that case length reports the true size, but content keeps only the
        // first keptBytes bytes.
        const ssize_t received = recv(socket_, buffer.data(), buffer.size(), MSG_TRUNC);
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            datagram.failed = true;
        } else {
            datagram.length = static_cast<std::size_t>(received);
            datagram.content.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                         datagram.length, keptBytes)));
        }
        std::optional<ReceiveCompletion> completion;
        {
            const std::lock_guard lock(mutex_);
            // A cancel that races the receive drops the datagram instead of posting it after
            // cancellation.
            if (cancelled_) return;
            completion = std::exchange(pending_, std::nullopt);
        }
        if (completion) {
            queue_->post([completion = std::move(*completion), datagram = std::move(datagram)]() mutable {
                completion(std::move(datagram));
            });
        }
    }
}

}  // namespace varnel
