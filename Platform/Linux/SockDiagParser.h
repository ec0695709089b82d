#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace varnel {

/// One socket of an inet_diag dump answer (NETLINK_SOCK_DIAG, SOCK_DIAG_BY_FAMILY or TCPDIAG_GETSOCK).
struct InetDiagSocket {
    std::uint8_t family = 0;  ///< AF_INET or AF_INET6
    std::uint8_t state = 0;   ///< the TCP state
    /// Addresses as the kernel gives them: IPv4 in the first 4 bytes, IPv6 in all 16.
    std::array<std::uint8_t, 16> local{};
    std::array<std::uint8_t, 16> remote{};
    std::uint16_t localPort = 0;  ///< in host order
    std::uint16_t remotePort = 0;
    std::uint32_t interfaceIndex = 0;  ///< the interface the socket is bound to; 0 for none
    std::uint64_t cookie = 0;          ///< the kernel's identity of the socket
    std::uint64_t inode = 0;           ///< the socket file's inode; 0 when no file holds it
    /// From the INET_DIAG_INFO attribute (struct tcp_info): absent when the attribute is missing
    /// or too short to hold the counter.
    std::optional<std::uint64_t> bytesReceived;  ///< payload received, plus 1 once the peer's FIN came
    std::optional<std::uint64_t> bytesAcked;     ///< payload acknowledged, plus 1 for an active open's SYN
    std::optional<std::uint64_t> bytesSent;      ///< payload transmitted, retransmissions included
    std::optional<std::uint64_t> bytesRetransmitted;
};

/// Where a dump stands after one datagram of its answer.
enum class InetDiagDumpStatus {
    more,         ///< more datagrams follow
    done,         ///< the answer ended (NLMSG_DONE)
    interrupted,  ///< the kernel marked the dump inconsistent (NLM_F_DUMP_INTR)
    failed,       ///< an error message, or a malformed datagram
};

/// Appends the sockets of one datagram of a dump answer to `sockets`. The walk is defensive: a
/// message whose length is below its header or past the datagram's end ends the walk as `failed`;
/// a socket message too short for its record is skipped; attributes are read only inside their
/// message. The datagram may be unaligned.
InetDiagDumpStatus parseInetDiagDatagram(std::span<const std::byte> datagram,
                                         std::vector<InetDiagSocket>& sockets);

/// What one datagram of answers to exact requests (one socket each, without NLM_F_DUMP) held.
struct InetDiagAnswers {
    std::size_t answered = 0;  ///< answers to the requests asked about: a socket, or an error
    std::size_t gone = 0;      ///< of them, errors saying the socket no longer exists
    bool failed = false;       ///< any other error, or a malformed datagram
};

/// Appends the sockets that one datagram answers to the exact requests numbered `firstSequence`
/// to `firstSequence + count - 1` to `sockets`; messages of other sequence numbers are skipped.
/// Each request is answered by its socket or by an error: ENOENT when no such socket exists
/// (ESTALE on older kernels when the cookie names another one).
InetDiagAnswers parseInetDiagAnswers(std::span<const std::byte> datagram, std::uint32_t firstSequence,
                                     std::size_t count, std::vector<InetDiagSocket>& sockets);

/// The TCP connections this network namespace has opened so far, actively and passively
/// (ActiveOpens + PassiveOpens of the "Tcp:" lines of /proc/net/snmp); nullopt when the text
/// does not hold them.
std::optional<std::uint64_t> tcpOpenCount(std::string_view snmp) noexcept;

/// The inode of a socket file link's target, "socket:[12345]"; nullopt for any other target.
std::optional<std::uint64_t> socketInodeOfLink(std::string_view target) noexcept;

}  // namespace varnel
