#include "Platform/Linux/SockDiagParser.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>

#include <charconv>
#include <cstring>

#include "Platform/Linux/NetlinkMessages.h"

namespace varnel {

namespace {

template <typename T>
T loadDiag(std::span<const std::byte> bytes, std::size_t offset = 0) noexcept {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

constexpr std::size_t diagAlign4(std::size_t length) noexcept { return (length + 3) & ~std::size_t{3}; }

std::optional<std::uint64_t> counterAt(std::span<const std::byte> info, std::size_t offset) noexcept {
    if (info.size() < offset + sizeof(std::uint64_t)) return std::nullopt;
    return loadDiag<std::uint64_t>(info, offset);
}

void readAttributes(std::span<const std::byte> attributes, InetDiagSocket& socket) noexcept {
    while (attributes.size() >= sizeof(rtattr)) {
        const auto header = loadDiag<rtattr>(attributes);
        if (header.rta_len < sizeof(rtattr) || header.rta_len > attributes.size()) return;
        if (header.rta_type == INET_DIAG_INFO) {
            const std::span<const std::byte> info =
                attributes.subspan(diagAlign4(sizeof(rtattr)), header.rta_len - diagAlign4(sizeof(rtattr)));
            socket.bytesAcked = counterAt(info, offsetof(tcp_info, tcpi_bytes_acked));
            socket.bytesReceived = counterAt(info, offsetof(tcp_info, tcpi_bytes_received));
            socket.bytesSent = counterAt(info, offsetof(tcp_info, tcpi_bytes_sent));
            socket.bytesRetransmitted = counterAt(info, offsetof(tcp_info, tcpi_bytes_retrans));
        }
        const std::size_t step = diagAlign4(header.rta_len);
        if (step >= attributes.size()) return;
        attributes = attributes.subspan(step);
    }
}

InetDiagSocket readSocket(std::span<const std::byte> payload) noexcept {
    const auto message = loadDiag<inet_diag_msg>(payload);
    InetDiagSocket socket;
    socket.family = message.idiag_family;
    socket.state = message.idiag_state;
    static_assert(sizeof message.id.idiag_src == 16 && sizeof message.id.idiag_dst == 16);
    std::memcpy(socket.local.data(), message.id.idiag_src, 16);
    std::memcpy(socket.remote.data(), message.id.idiag_dst, 16);
    socket.interfaceIndex = message.id.idiag_if;
    socket.cookie =
        std::uint64_t{message.id.idiag_cookie[0]} | (std::uint64_t{message.id.idiag_cookie[1]} << 32);
    socket.inode = message.idiag_inode;
    const std::size_t attributesAt = diagAlign4(sizeof(inet_diag_msg));
    if (payload.size() > attributesAt) readAttributes(payload.subspan(attributesAt), socket);
    return socket;
}

}  // namespace

InetDiagDumpStatus parseInetDiagDatagram(std::span<const std::byte> datagram,
                                         std::vector<InetDiagSocket>& sockets) {
    InetDiagDumpStatus status = InetDiagDumpStatus::more;
    NetlinkMessageWalker walker(datagram);
    while (const std::optional<NetlinkMessage> message = walker.next()) {
        if ((message->flags & NLM_F_DUMP_INTR) != 0) status = InetDiagDumpStatus::interrupted;
        if (message->type == NLMSG_DONE) {
            return status == InetDiagDumpStatus::interrupted ? status : InetDiagDumpStatus::done;
        }
        if (message->type == NLMSG_ERROR) return InetDiagDumpStatus::failed;
        // Answers to the older TCP request carry its type.
        if ((message->type == SOCK_DIAG_BY_FAMILY || message->type == TCPDIAG_GETSOCK) &&
            message->payload.size() >= sizeof(inet_diag_msg)) {
            sockets.push_back(readSocket(message->payload));
        }
    }
    return walker.isMalformed() ? InetDiagDumpStatus::failed : status;
}

std::optional<std::uint64_t> socketInodeOfLink(std::string_view target) noexcept {
    constexpr std::string_view prefix = "socket:[";
    if (!target.starts_with(prefix) || !target.ends_with(']')) return std::nullopt;
    const std::string_view digits = target.substr(prefix.size(), target.size() - prefix.size() - 1);
    std::uint64_t inode = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), inode);
    if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return inode;
}

}  // namespace varnel
