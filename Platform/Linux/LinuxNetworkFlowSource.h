#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Network/NetworkFlowSource.h"
#include "Platform/Linux/NetlinkSocket.h"
#include "Platform/Linux/SockDiagParser.h"

namespace varnel {

/// The TCP connections of the network namespace the opening thread lives in, from the kernel's
/// socket diagnostics (NETLINK_SOCK_DIAG): an inet_diag dump per address family with the
/// INET_DIAG_INFO counters, identified by the socket cookie. Counts are payload bytes: received
/// from tcp_info's bytes_received (less the peer's FIN), sent from bytes_sent less bytes_retrans
/// (bytes_acked on kernels before 4.19). Listening, TIME_WAIT and SYN_RECV sockets are left out (they carry
/// no traffic of their own). UDP sockets have no byte counters, so their traffic is never listed.
///
/// A connection is loopback when it is bound to "lo", when either address is a loopback address
/// (127.0.0.0/8, ::1, or ::ffff:127.0.0.0/104) or when the remote address is one of this
/// namespace's own addresses (such traffic is routed over "lo").
///
/// Socket holders come from the links <root>/proc/<pid>/fd/* ("socket:[inode]") and names from
/// <root>/proc/<pid>/comm; without privileges only the user's own processes can be seen.
class LinuxNetworkFlowSource final : public NetworkFlowSource {
public:
    explicit LinuxNetworkFlowSource(std::string root = "/");
    ~LinuxNetworkFlowSource() override;
    LinuxNetworkFlowSource(const LinuxNetworkFlowSource&) = delete;
    LinuxNetworkFlowSource& operator=(const LinuxNetworkFlowSource&) = delete;

    bool open() override;
    bool readSockets(std::vector<SocketCounters>& sockets) override;
    void findOwners(std::span<const std::uint64_t> inodes,
                    std::map<std::uint64_t, SocketOwner>& owners) override;
    void close() override;

private:
    using Address = std::array<std::uint8_t, 16>;

    /// One complete dump of `family`'s sockets into diagSockets_; false on failure.
    bool dump(std::uint8_t family);
    void readOwnAddresses();
    bool isLoopback(const InetDiagSocket& socket) const;

    std::string root_;
    std::optional<NetlinkSocket> socket_;
    std::uint32_t loopbackIndex_ = 0;
    /// The address families whose sockets the kernel can list (IPv4, and IPv6 when present).
    std::vector<std::uint8_t> families_;
    std::vector<std::byte> buffer_;
    std::vector<InetDiagSocket> diagSockets_;
    /// This namespace's addresses, IPv4 ones as IPv4-mapped IPv6; sorted.
    std::vector<Address> ownAddresses_;
    std::vector<std::uint64_t> wanted_;
    std::vector<std::int32_t> pids_;
};

}  // namespace varnel
