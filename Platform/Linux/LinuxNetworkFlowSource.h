#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Network/NetworkFlowSource.h"
#include "Platform/Linux/KeptOpenFile.h"
#include "Platform/Linux/NetlinkSocket.h"
#include "Platform/Linux/SockDiagParser.h"

namespace varnel {

/// The TCP connections of the network namespace the opening thread lives in, from the kernel's
/// socket diagnostics (NETLINK_SOCK_DIAG), with the INET_DIAG_INFO counters, identified by the
/// socket cookie. Listing them all takes one inet_diag dump of both address families (the older
/// TCPDIAG_GETSOCK request), or where a kernel no longer answers it, a dump per address family;
/// either walks every bucket of the kernel's TCP hash table, however few connections there are.
/// So a read lists them all only when a connection may have appeared since the last listing: when
/// the namespace's count of TCP opens (ActiveOpens + PassiveOpens of /proc/net/snmp, read before
/// the sockets) changed or cannot be read, when the last read gave more than 1,000 connections,
/// and every 30th read in any case (a connection that opened just as the count was read).
/// Otherwise it asks the kernel for each connection of the last read by its addresses, ports and
/// cookie (an exact request, a lookup in that table, 32 of them to a datagram); those that no
/// longer exist, or whose state is now one left out below, have ended. Either way a read gives the
/// same connections with the same counters.
///
/// Counts are payload bytes: received from tcp_info's bytes_received (less the peer's FIN), sent
/// from bytes_sent less bytes_retrans (bytes_acked on kernels before 4.19). Listening, TIME_WAIT
/// and SYN_RECV sockets are left out (they carry no traffic of their own). UDP sockets have no
/// byte counters, so their traffic is never listed.
///
/// A connection is loopback when it is bound to "lo", when either address is a loopback address
/// (127.0.0.0/8, ::1, or ::ffff:127.0.0.0/104) or when the remote address is one of this
/// namespace's own addresses (such traffic is routed over "lo"). The own addresses (getifaddrs)
/// are read again only when rtnetlink reported an address change since the last read.
///
/// Where the kernel lets the process (a kernel may ask for CAP_NET_ADMIN; 6.18 asks nothing),
/// it also listens to the kernel's notifications of TCP sockets being destroyed (the sock_diag multicast
/// groups SKNLGRP_INET_TCP_DESTROY and SKNLGRP_INET6_TCP_DESTROY), which carry each connection's
/// final counters; readEnded() drains them without waiting. Elsewhere readEnded() tells nothing.
/// A notification carries no inode, and the final received count may hold the peer's FIN
/// (the state is then always CLOSE), so one byte is taken off it as for a read after the FIN.
///
/// Socket holders come from the links <root>/proc/<pid>/fd/* ("socket:[inode]") and names from
/// <root>/proc/<pid>/comm; without privileges only the user's own processes can be seen. The
/// sockets each process holds are kept between lookups, and a lookup reads again only the links
/// of processes that are new or whose fd folder changed (its size, the number of open
/// descriptors on Linux 6.2 and later, or its modification time). A process that closed a
/// descriptor and opened another leaves its folder as it was, so while a socket is still not
/// found the lookup reads the links of the other processes too: first those that held sockets
/// when last read, then the rest, stopping once every socket is found. A socket shared by several
/// processes goes to the lowest of its holders read so far.
class LinuxNetworkFlowSource final : public NetworkFlowSource {
public:
    explicit LinuxNetworkFlowSource(std::string root = "/");
    ~LinuxNetworkFlowSource() override;
    LinuxNetworkFlowSource(const LinuxNetworkFlowSource&) = delete;
    LinuxNetworkFlowSource& operator=(const LinuxNetworkFlowSource&) = delete;

    bool open() override;
    bool readSockets(std::vector<SocketCounters>& sockets) override;
    bool readEnded(std::vector<SocketCounters>& ended) override;
    bool findOwners(std::span<const std::uint64_t> inodes, std::map<std::uint64_t, SocketOwner>& owners,
                    ContinuousInstant deadline) override;
    void close() override;

    /// Whether the kernel's notifications of ended connections are listened to.
    bool hearsEnds() const noexcept { return ends_.has_value(); }
    /// How many reads since open() listed every connection rather than asking for the known ones.
    std::uint64_t listings() const noexcept { return listings_; }

private:
    using Address = std::array<std::uint8_t, 16>;

    /// One complete dump of `family`'s sockets (AF_UNSPEC: of both) into diagSockets_; false on
    /// failure.
    bool dump(std::uint8_t family);
    /// Every connection into diagSockets_; false on failure.
    bool listAll();
    /// The connections of diagSockets_ asked for anew, each by an exact request, into diagSockets_
    /// (those that ended left out); false when the kernel did not answer each of them.
    bool readKnown();
    void readOwnAddresses();
    /// Whether the namespace's addresses may have changed since they were last read: true before
    /// the first read and when a change notification (or a lost one) was queued since.
    bool addressesChanged();
    bool isLoopback(const InetDiagSocket& socket) const;

    /// A process as the last lookup saw its fd folder.
    struct HolderProcess {
        std::int32_t pid = 0;
        std::int64_t folderSize = 0;
        std::int64_t folderModified = 0;  ///< nanoseconds
        std::uint64_t scan = 0;           ///< the lookup that last read its links
        std::uint32_t sockets = 0;        ///< the socket links it had then
    };
    /// Drops the entries of holders_ that `process` held.
    void forgetSockets(HolderProcess& process);
    /// Reads the socket links of `process` into holders_ (its earlier ones removed) and counts
    /// those of missing_ in found_; false when its fd folder cannot be read.
    bool scanLinks(int procFolder, HolderProcess& process);
    /// Lists the processes of <root>/proc into pids_, ascending.
    bool listProcesses();

    std::string root_;
    std::optional<NetlinkSocket> socket_;
    /// Subscribed to the TCP destroy notifications; nullopt where the process may not.
    std::optional<NetlinkSocket> ends_;
    std::vector<InetDiagSocket> diagEnded_;
    /// Subscribed to address changes (rtnetlink), drained at each read; nullopt when it cannot be.
    std::optional<NetlinkSocket> addressChanges_;
    bool hasAddresses_ = false;
    std::uint32_t loopbackIndex_ = 0;
    /// The dumps a read makes: AF_UNSPEC for both families at once, or IPv4 (and IPv6 when present).
    std::vector<std::uint8_t> families_;
    std::vector<std::byte> buffer_;
    std::vector<InetDiagSocket> diagSockets_;
    std::vector<InetDiagSocket> knownSockets_;
    std::vector<std::byte> requestBodies_;
    std::vector<std::byte> requests_;
    std::vector<std::span<const std::byte>> answers_;
    /// The namespace's TCP statistics, opened by open() in the reading thread's namespace.
    std::optional<KeptOpenFile> tcpStatistics_;
    /// The count of TCP opens read before the last listing; nullopt while no read listed them.
    std::optional<std::uint64_t> opensAtListing_;
    std::uint32_t readsSinceListing_ = 0;
    std::uint64_t listings_ = 0;
    /// This namespace's addresses, IPv4 ones as IPv4-mapped IPv6; sorted.
    std::vector<Address> ownAddresses_;
    std::vector<std::uint64_t> wanted_;
    std::vector<std::int32_t> pids_;
    /// Processes seen by the last lookup, ascending by id.
    std::vector<HolderProcess> holderProcesses_;
    std::vector<HolderProcess> nextHolderProcesses_;
    /// (socket inode, holding process) of every socket link read, kept sorted.
    std::vector<std::pair<std::uint64_t, std::int32_t>> holders_;
    /// The wanted sockets no holder is known of yet, sorted; and how many links to them the
    /// reads since found.
    std::vector<std::uint64_t> missing_;
    std::size_t found_ = 0;
    std::uint64_t scanCount_ = 0;
};

}  // namespace varnel
