/*
 * Wraps a netlink descriptor for two uses. A listening socket, non-blocking and bound to multicast
 * groups, is drained with receive or receiveQueued, which tell apart nothing pending, overflow and
 * failure. A requesting socket, blocking with a receive timeout, sends numbered requests with
 * request or requestEach and reads the answers with reply. dump ties these together: it first
 * drains leftovers, then asks once, then collects datagrams until the NLMSG_DONE of its own
 * sequence. The sequence counter moves with the object.
 */
#include "Platform/Linux/NetlinkSocket.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "Platform/Linux/NetlinkMessages.h"

namespace varnel {

namespace {

// Large enough for any datagram of a dump (the kernel fills at most a few pages each).
constexpr std::size_t dumpBufferBytes = 64 * 1024;

// fromKernel holds only when the sender's address came back whole and its port is 0.
struct Datagram {
    ssize_t count = -1;  ///< recvmsg's result; errno tells why when negative
    bool truncated = false;
    bool fromKernel = false;
};

// Asks for the sender's address so callers can tell kernel messages from those another process
// sent. MSG_TRUNC in msg_flags marks a datagram longer than the buffer.
Datagram receiveDatagram(int fd, std::span<std::byte> buffer, int flags) noexcept {
    sockaddr_nl sender{};
    iovec vector{buffer.data(), buffer.size()};
    msghdr header{};
    header.msg_name = &sender;
    header.msg_namelen = sizeof sender;
    header.msg_iov = &vector;
    header.msg_iovlen = 1;
    const ssize_t count = recvmsg(fd, &header, flags);
    return {count, (header.msg_flags & MSG_TRUNC) != 0,
            header.msg_namelen >= sizeof sender && sender.nl_pid == 0};
}

}  // namespace

std::optional<NetlinkSocket> NetlinkSocket::listening(int protocol, std::uint32_t groups,
                                                      int receiveBufferBytes) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd < 0) return std::nullopt;
    // Wrapping the descriptor before the setup calls means any early nullopt below closes it
    // through the destructor.
    NetlinkSocket result(fd);
    // A burst (one new virtual interface gives dozens of uevents) must not overflow the default
    // buffer; the forced size needs CAP_NET_ADMIN, the plain one is capped by rmem_max.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBufferBytes, sizeof receiveBufferBytes) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    // nl_pid stays 0, so the kernel chooses the socket's port.
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = groups;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
    return result;
}

std::optional<NetlinkSocket> NetlinkSocket::requesting(int timeoutMilliseconds, int protocol) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, protocol);
    if (fd < 0) return std::nullopt;
    NetlinkSocket result(fd);
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 µs. Once that
    // time passes, a receive fails with EAGAIN, and reply reports it as failed.
    const timeval timeout{timeoutMilliseconds / 1000, (timeoutMilliseconds % 1000) * 1000};
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) return std::nullopt;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Bound with no groups, the socket hears only messages sent to its own port.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
    return result;
}

NetlinkSocket::~NetlinkSocket() {
    if (fd_ >= 0) close(fd_);
}

NetlinkSocket::NetlinkSocket(NetlinkSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), sequence_(other.sequence_) {}

NetlinkSocket& NetlinkSocket::operator=(NetlinkSocket&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        sequence_ = other.sequence_;
    }
    return *this;
}

NetlinkSocket::Received NetlinkSocket::receive(std::span<std::byte> buffer) noexcept {
    const Datagram datagram = receiveDatagram(fd_, buffer, MSG_DONTWAIT);
    if (datagram.count < 0) {
        // A would-block and a signal both count as nothing pending; the caller waits for readiness
        // again.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {Receipt::none, {}, false, 0};
        // ENOBUFS reports that the kernel dropped messages because the receive buffer was full.
        if (errno == ENOBUFS) return {Receipt::overflow, {}, false, 0};
        return {Receipt::failed, {}, false, 0};
    }
    const auto size = static_cast<std::size_t>(datagram.count);
    // A datagram cut to the buffer's size is reported like a drop, since its messages cannot be
    // parsed whole.
    if (datagram.truncated) return {Receipt::overflow, {}, false, 0};
    return {Receipt::message, buffer.first(size), datagram.fromKernel, size};
}

std::optional<std::uint32_t> NetlinkSocket::request(std::uint16_t type, std::uint16_t flags,
                                                    std::span<const std::byte> body) noexcept {
    alignas(nlmsghdr) std::array<std::byte, 256> message;
    // A 1-byte body such as rtgenmsg gives NLMSG_ALIGN(17) = 20; the 3 pad bytes are zeroed so
    // nothing uninitialized is sent.
    const std::size_t length = NLMSG_ALIGN(NLMSG_HDRLEN + body.size());
    if (length > message.size()) return std::nullopt;
    std::memset(message.data() + NLMSG_HDRLEN + body.size(), 0, length - NLMSG_HDRLEN - body.size());
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(length);
    header.nlmsg_type = type;
    header.nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | flags);
    // Pre-incrementing makes the first number 1; answers carry the returned number in nlmsg_seq.
    header.nlmsg_seq = ++sequence_;
    std::memcpy(message.data(), &header, sizeof header);
    if (!body.empty()) std::memcpy(message.data() + NLMSG_HDRLEN, body.data(), body.size());
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    // A send interrupted by a signal is retried; a short or failed send gives nullopt.
    for (;;) {
        const ssize_t sent =
            sendto(fd_, message.data(), length, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
        if (sent == static_cast<ssize_t>(length)) return header.nlmsg_seq;
        if (sent < 0 && errno == EINTR) continue;
        return std::nullopt;
    }
}

std::optional<std::uint32_t> NetlinkSocket::requestEach(std::uint16_t type, std::uint16_t flags,
                                                        std::span<const std::byte> bodies,
                                                        std::size_t bodySize,
                                                        std::vector<std::byte>& scratch) {
    // A trailing part of bodies shorter than bodySize is ignored: 100 bytes with a bodySize of 24
    // give 4 requests.
    const std::size_t count = bodySize == 0 ? 0 : bodies.size() / bodySize;
    // Every message has the same padded length, so 24-byte bodies give 40 and message i starts at
    // i * 40.
    const std::size_t length = NLMSG_ALIGN(NLMSG_HDRLEN + bodySize);
    if (count == 0) return std::nullopt;
    // Zero-filling the whole scratch also zeroes each message's padding and pid.
    scratch.assign(count * length, std::byte{0});
    // The requests carry first, first + 1, and so on, in the order of bodies.
    const std::uint32_t first = sequence_ + 1;
    for (std::size_t i = 0; i < count; ++i) {
        nlmsghdr header{};
        header.nlmsg_len = static_cast<std::uint32_t>(length);
        header.nlmsg_type = type;
        header.nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | flags);
        header.nlmsg_seq = ++sequence_;
        std::byte* const at = scratch.data() + i * length;
        std::memcpy(at, &header, sizeof header);
        std::memcpy(at + NLMSG_HDRLEN, bodies.data() + i * bodySize, bodySize);
    }
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t sent = sendto(fd_, scratch.data(), scratch.size(), 0,
                                    reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
        if (sent == static_cast<ssize_t>(scratch.size())) return first;
        if (sent < 0 && errno == EINTR) continue;
        return std::nullopt;
    }
}

NetlinkSocket::Receipt NetlinkSocket::receiveQueued(std::span<std::byte> buffer, std::size_t slotSize,
                                                    std::vector<std::span<const std::byte>>& datagrams) {
    constexpr std::size_t most = 64;
    std::array<mmsghdr, most> headers{};
    std::array<iovec, most> vectors{};
    std::array<sockaddr_nl, most> senders{};
    // One slot holds one datagram: a 64 KiB buffer with 8 KiB slots gives 8. A zero slotSize or a
    // buffer smaller than one slot gives failed before any receive.
    const std::size_t slots = std::min(most, slotSize == 0 ? 0 : buffer.size() / slotSize);
    if (slots == 0) return Receipt::failed;
    for (std::size_t i = 0; i < slots; ++i) {
        vectors[i] = iovec{buffer.data() + i * slotSize, slotSize};
        headers[i].msg_hdr.msg_name = &senders[i];
        headers[i].msg_hdr.msg_namelen = sizeof senders[i];
        headers[i].msg_hdr.msg_iov = &vectors[i];
        headers[i].msg_hdr.msg_iovlen = 1;
    }
    int count = -1;
    do {
        // Takes whatever is already queued, up to slots, and returns at once when nothing is
        // queued.
        count = recvmmsg(fd_, headers.data(), static_cast<unsigned>(slots), MSG_DONTWAIT, nullptr);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Receipt::none;
        return errno == ENOBUFS ? Receipt::overflow : Receipt::failed;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        // A truncated datagram ends the call with overflow; spans appended for earlier datagrams
        // stay in datagrams.
        if ((headers[i].msg_hdr.msg_flags & MSG_TRUNC) != 0) return Receipt::overflow;
        const bool fromKernel =
            headers[i].msg_hdr.msg_namelen >= sizeof(sockaddr_nl) && senders[i].nl_pid == 0;
        // Datagrams from other processes are read and dropped, but the call still returns message.
        if (fromKernel)
            datagrams.push_back(std::span<const std::byte>(buffer.data() + i * slotSize, headers[i].msg_len));
    }
    return Receipt::message;
}

NetlinkSocket::Received NetlinkSocket::reply(std::span<std::byte> buffer) noexcept {
    for (;;) {
        sockaddr_nl sender{};
        socklen_t senderSize = sizeof sender;
        // MSG_TRUNC: the count is the datagram's whole size, even when it did not fit.
        const ssize_t count = recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC,
                                       reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return {Receipt::failed, {}, false, 0};  // the timeout too
        const auto size = static_cast<std::size_t>(count);
        const bool fromKernel = senderSize >= sizeof sender && sender.nl_pid == 0;
        // With MSG_TRUNC the count can exceed the buffer. The bytes beyond the buffer are lost,
        // and size tells the caller how large a buffer would have been needed.
        if (size > buffer.size()) return {Receipt::overflow, {}, fromKernel, size};
        return {Receipt::message, buffer.first(size), fromKernel, size};
    }
}

void NetlinkSocket::discardPending(std::span<std::byte> buffer) noexcept {
    // Stops at the first receive that yields nothing: an empty queue, an error, or a zero-length
    // datagram.
    while (recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT) > 0) {
    }
}

std::optional<std::vector<std::byte>> NetlinkSocket::dump(std::uint16_t type) {
    // One buffer serves both the drain and every reply. Each reply overwrites it, so the messages
    // are copied out into answer.
    std::vector<std::byte> buffer(dumpBufferBytes);
    // A dump given up on earlier (interrupted, failed or timed out) may still be running.
    discardPending(buffer);

    // AF_UNSPEC asks for every family; the request body is a single rtgenmsg.
    rtgenmsg body{};
    body.rtgen_family = AF_UNSPEC;
    const std::optional<std::uint32_t> sequence =
        request(type, NLM_F_DUMP, std::as_bytes(std::span(&body, 1)));
    if (!sequence) return std::nullopt;

    std::vector<std::byte> answer;
    for (;;) {
        const Received received = reply(buffer);
        if (received.receipt != Receipt::message) return std::nullopt;
        // A datagram from another process is skipped, and the loop waits again with a fresh
        // timeout.
        if (!received.fromKernel) continue;

        NetlinkMessageWalker walker(received.bytes);
        while (const auto message = walker.next()) {
            if (message->sequence != *sequence) continue;  // a late answer to an earlier ask
            // The kernel sets this flag when the data changed during the dump, so the partial
            // answer is dropped.
            if ((message->flags & NLM_F_DUMP_INTR) != 0) return std::nullopt;
            // For this sequence, an NLMSG_ERROR reports that the kernel refused the request.
            if (message->type == NLMSG_ERROR) return std::nullopt;
            if (message->type == NLMSG_DONE) return answer;
            // Re-frame the message so that the answer is one well-formed, aligned sequence.
            nlmsghdr copy{};
            // Payload size plus the 16-byte header restores the message's own length; the pid
            // field is left at 0.
            copy.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(message->payload.size()));
            copy.nlmsg_type = message->type;
            copy.nlmsg_flags = message->flags;
            copy.nlmsg_seq = message->sequence;
            const auto* headerBytes = reinterpret_cast<const std::byte*>(&copy);
            answer.insert(answer.end(), headerBytes, headerBytes + sizeof copy);
            answer.insert(answer.end(), message->payload.begin(), message->payload.end());
            // Padding after each message makes the next header start on a 4-byte boundary,
            // whatever padding the kernel's datagram had.
            answer.resize(NLMSG_ALIGN(answer.size()));
        }
        // A malformed datagram ends the dump; a datagram that simply ran out of messages leads to
        // waiting for the next one.
        if (walker.isMalformed()) return std::nullopt;
    }
}

}  // namespace varnel
