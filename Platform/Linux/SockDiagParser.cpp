/*
 * Decodes sock_diag netlink replies into InetDiagSocket records and reads two related kernel
 * texts. parseInetDiagDatagram follows one datagram of a socket dump, and parseInetDiagAnswers
 * counts the answers to a run of numbered per-socket queries. Both walk the messages with
 * NetlinkMessageWalker and pass each socket message to readSocket, which copies the fixed
 * inet_diag_msg and then scans its attributes for the TCP byte counters. tcpOpenCount reads
 * /proc/net/snmp, and socketInodeOfLink reads an fd link target.
 */
#include "Platform/Linux/SockDiagParser.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>

#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "Platform/Linux/NetlinkMessages.h"

namespace varnel {

namespace {

// Copying with memcpy into a local reads a struct at any alignment from the byte buffer. Callers
// must make sure offset plus sizeof(T) lies inside bytes.
template <typename T>
T loadDiag(std::span<const std::byte> bytes, std::size_t offset = 0) noexcept {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

constexpr std::size_t diagAlign4(std::size_t length) noexcept { return (length + 3) & ~std::size_t{3}; }

std::optional<std::uint64_t> counterAt(std::span<const std::byte> info, std::size_t offset) noexcept {
    // A tcp_info too short to hold this counter leaves it absent rather than reading past the
    // attribute.
    if (info.size() < offset + sizeof(std::uint64_t)) return std::nullopt;
    return loadDiag<std::uint64_t>(info, offset);
}

void readAttributes(std::span<const std::byte> attributes, InetDiagSocket& socket) noexcept {
    while (attributes.size() >= sizeof(rtattr)) {
        const auto header = loadDiag<rtattr>(attributes);
        // A length below the header size or past the remaining bytes ends the scan, which keeps
        // every read inside the payload.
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
    socket.localPort = ntohs(message.id.idiag_sport);
    socket.remotePort = ntohs(message.id.idiag_dport);
    socket.interfaceIndex = message.id.idiag_if;
    // The cookie arrives as two 32-bit halves, low half first: halves 5 and 1 give 0x1'0000'0005.
    socket.cookie =
        std::uint64_t{message.id.idiag_cookie[0]} | (std::uint64_t{message.id.idiag_cookie[1]} << 32);
    socket.inode = message.idiag_inode;
    const std::size_t attributesAt = diagAlign4(sizeof(inet_diag_msg));
    // Attributes begin at the 4-aligned end of inet_diag_msg, so a message exactly that long has
    // none.
    if (payload.size() > attributesAt) readAttributes(payload.subspan(attributesAt), socket);
    return socket;
}

}  // namespace

InetDiagDumpStatus parseInetDiagDatagram(std::span<const std::byte> datagram,
                                         std::vector<InetDiagSocket>& sockets) {
    InetDiagDumpStatus status = InetDiagDumpStatus::more;
    NetlinkMessageWalker walker(datagram);
    while (const std::optional<NetlinkMessage> message = walker.next()) {
        // NLM_F_DUMP_INTR on any message marks the dump interrupted. The mark is kept until
        // NLMSG_DONE, so the caller can tell the listing may be inconsistent.
        if ((message->flags & NLM_F_DUMP_INTR) != 0) status = InetDiagDumpStatus::interrupted;
        if (message->type == NLMSG_DONE) {
            return status == InetDiagDumpStatus::interrupted ? status : InetDiagDumpStatus::done;
        }
        // An error reply ends the walk at once, and sockets already appended from this datagram
        // stay in the list.
        if (message->type == NLMSG_ERROR) return InetDiagDumpStatus::failed;
        // Answers to the older TCP request carry its type.
        if ((message->type == SOCK_DIAG_BY_FAMILY || message->type == TCPDIAG_GETSOCK) &&
            message->payload.size() >= sizeof(inet_diag_msg)) {
            sockets.push_back(readSocket(message->payload));
        }
    }
    // When no DONE has been seen, the dump goes on, unless the walker found bytes that are not
    // whole messages.
    return walker.isMalformed() ? InetDiagDumpStatus::failed : status;
}

InetDiagAnswers parseInetDiagAnswers(std::span<const std::byte> datagram, std::uint32_t firstSequence,
                                     std::size_t count, std::vector<InetDiagSocket>& sockets) {
    InetDiagAnswers answers;
    NetlinkMessageWalker walker(datagram);
    while (const std::optional<NetlinkMessage> message = walker.next()) {
        // With firstSequence 100 and count 3, sequences 100 to 102 pass. Sequence 99 wraps to a
        // huge difference and 103 gives 3, so both are skipped.
        if (message->sequence - firstSequence >= count) continue;  // wrapping covers those before
        if (message->type == NLMSG_ERROR) {
            // An error too short to hold nlmsgerr marks failure and does not count as an answer.
            if (message->payload.size() < sizeof(nlmsgerr)) {
                answers.failed = true;
                continue;
            }
            const int error = loadDiag<nlmsgerr>(message->payload).error;
            ++answers.answered;
            // ENOENT or ESTALE counts as answered and adds the socket to gone. Any other error
            // fails the batch.
            if (error == -ENOENT || error == -ESTALE) {
                ++answers.gone;
            } else {
                answers.failed = true;
            }
        } else if (message->type == SOCK_DIAG_BY_FAMILY && message->payload.size() >= sizeof(inet_diag_msg)) {
            ++answers.answered;
            sockets.push_back(readSocket(message->payload));
        }
    }
    if (walker.isMalformed()) answers.failed = true;
    return answers;
}

std::optional<std::uint64_t> tcpOpenCount(std::string_view snmp) noexcept {
    // Two lines: the field names, then their values.
    constexpr std::string_view tag = "Tcp:";
    const std::size_t names = snmp.find(tag);
    // The first "Tcp:" must begin the text or a line, and the next line must also begin with it;
    // that second line holds the values.
    if (names == std::string_view::npos || (names != 0 && snmp[names - 1] != '\n')) return std::nullopt;
    const std::size_t namesEnd = snmp.find('\n', names);
    if (namesEnd == std::string_view::npos || snmp.substr(namesEnd + 1, tag.size()) != tag)
        return std::nullopt;
    const std::size_t valuesEnd = std::min(snmp.find('\n', namesEnd + 1), snmp.size());
    std::string_view nameLine = snmp.substr(names + tag.size(), namesEnd - names - tag.size());
    std::string_view valueLine =
        snmp.substr(namesEnd + 1 + tag.size(), valuesEnd - namesEnd - 1 - tag.size());
    const auto nextField = [](std::string_view& line) {
        const std::size_t start = std::min(line.find_first_not_of(' '), line.size());
        const std::size_t end = std::min(line.find(' ', start), line.size());
        const std::string_view field = line.substr(start, end - start);
        line.remove_prefix(end);
        return field;
    };
    std::optional<std::uint64_t> active;
    std::optional<std::uint64_t> passive;
    // Names and values are paired by position, so the nth name takes the nth space-separated
    // value.
    for (std::string_view name = nextField(nameLine); !name.empty(); name = nextField(nameLine)) {
        const std::string_view value = nextField(valueLine);
        if (name != "ActiveOpens" && name != "PassiveOpens") continue;
        std::uint64_t number = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        // A needed value that is missing or not wholly a number fails the whole count. For
        // example, ActiveOpens 40 and PassiveOpens 2 give 42.
        if (value.empty() || error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
        (name == "ActiveOpens" ? active : passive) = number;
    }
    if (!active || !passive) return std::nullopt;
    return *active + *passive;
}

std::optional<std::uint64_t> socketInodeOfLink(std::string_view target) noexcept {
    constexpr std::string_view prefix = "socket:[";
    // Accepts only "socket:[digits]": "socket:[12345]" gives 12345, while "socket:[]", "pipe:[7]"
    // and "socket:[12a]" give nullopt.
    if (!target.starts_with(prefix) || !target.ends_with(']')) return std::nullopt;
    const std::string_view digits = target.substr(prefix.size(), target.size() - prefix.size() - 1);
    std::uint64_t inode = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), inode);
    if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return inode;
}

}  // namespace varnel
