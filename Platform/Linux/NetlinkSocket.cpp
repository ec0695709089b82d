#include "Platform/Linux/NetlinkSocket.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "Platform/Linux/NetlinkMessages.h"

namespace varnel {

namespace {

// Large enough for any datagram of a dump (the kernel fills at most a few pages each).
constexpr std::size_t dumpBufferBytes = 64 * 1024;

}  // namespace

std::optional<NetlinkSocket> NetlinkSocket::listening(int protocol, std::uint32_t groups,
                                                      int receiveBufferBytes) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd < 0) return std::nullopt;
    NetlinkSocket result(fd);
    // A burst (one new virtual interface gives dozens of uevents) must not overflow the default
    // buffer; the forced size needs CAP_NET_ADMIN, the plain one is capped by rmem_max.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBufferBytes, sizeof receiveBufferBytes) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = groups;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
    return result;
}

std::optional<NetlinkSocket> NetlinkSocket::requesting(int timeoutMilliseconds) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return std::nullopt;
    NetlinkSocket result(fd);
    const timeval timeout{timeoutMilliseconds / 1000, (timeoutMilliseconds % 1000) * 1000};
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) return std::nullopt;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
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
    sockaddr_nl sender{};
    iovec vector{buffer.data(), buffer.size()};
    msghdr header{};
    header.msg_name = &sender;
    header.msg_namelen = sizeof sender;
    header.msg_iov = &vector;
    header.msg_iovlen = 1;
    const ssize_t count = recvmsg(fd_, &header, MSG_DONTWAIT);
    if (count < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {Receipt::none, {}, false};
        if (errno == ENOBUFS) return {Receipt::overflow, {}, false};
        return {Receipt::failed, {}, false};
    }
    if ((header.msg_flags & MSG_TRUNC) != 0) return {Receipt::overflow, {}, false};
    return {Receipt::message, buffer.first(static_cast<std::size_t>(count)),
            header.msg_namelen >= sizeof sender && sender.nl_pid == 0};
}

std::optional<std::vector<std::byte>> NetlinkSocket::dump(std::uint16_t type) {
    std::vector<std::byte> buffer(dumpBufferBytes);
    // A dump given up on earlier (interrupted, failed or timed out) may still be running: the
    // kernel refuses a new one on this socket (EBUSY) until it ends, and it only moves on as its
    // datagrams are read. Read what is left of it first.
    while (recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT) > 0) {
    }

    struct Request {
        nlmsghdr header;
        rtgenmsg body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = ++sequence_;
    request.body.rtgen_family = AF_UNSPEC;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd_, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof request))
        return std::nullopt;

    std::vector<std::byte> answer;
    for (;;) {
        sockaddr_nl sender{};
        iovec vector{buffer.data(), buffer.size()};
        msghdr header{};
        header.msg_name = &sender;
        header.msg_namelen = sizeof sender;
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        const ssize_t count = recvmsg(fd_, &header, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0 || (header.msg_flags & MSG_TRUNC) != 0) return std::nullopt;  // timeout too
        if (sender.nl_pid != 0) continue;

        NetlinkMessageWalker walker(
            std::span<const std::byte>(buffer.data(), static_cast<std::size_t>(count)));
        while (const auto message = walker.next()) {
            if (message->sequence != request.header.nlmsg_seq) continue;  // a late answer to an earlier ask
            if ((message->flags & NLM_F_DUMP_INTR) != 0) return std::nullopt;
            if (message->type == NLMSG_ERROR) return std::nullopt;
            if (message->type == NLMSG_DONE) return answer;
            // Re-frame the message so that the answer is one well-formed, aligned sequence.
            nlmsghdr copy{};
            copy.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(message->payload.size()));
            copy.nlmsg_type = message->type;
            copy.nlmsg_flags = message->flags;
            copy.nlmsg_seq = message->sequence;
            const auto* headerBytes = reinterpret_cast<const std::byte*>(&copy);
            answer.insert(answer.end(), headerBytes, headerBytes + sizeof copy);
            answer.insert(answer.end(), message->payload.begin(), message->payload.end());
            answer.resize(NLMSG_ALIGN(answer.size()));
        }
        if (walker.isMalformed()) return std::nullopt;
    }
}

}  // namespace varnel
