#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Network/NetworkSource.h"
#include "Core/Sampling/ChangeFlag.h"
#include "Platform/Linux/KeptOpenFile.h"
#include "Platform/Linux/NetlinkSocket.h"
#include "Platform/Linux/NetworkParsers.h"

namespace varnel {

/// The network interfaces of a Linux system:
/// - the interface list, flags and 64-bit byte counters from rtnetlink (RTM_GETLINK: a dump for
///   the list, one request per interface for readCounters) over one socket kept open;
/// - the counters of a read (readCountersOf) from one read of <root>/proc/net/dev, kept open, by
///   the names and with the flags of the last interface list; through rtnetlink when that file
///   cannot be read, the interface was not in the list, or its name no longer leads to its index.
///   Whether it does is asked (one ioctl per interface) only once rtnetlink reported a link change
///   since the list was read (the change notifiers' flag when given, else a subscription of its
///   own drained at each read; without either, at every read);
///   /proc/net/dev describes the process's network namespace, so the threads of a process using
///   this source must share one;
/// - kinds and display names from <root>/sys/class/net/<name> (linuxInterfaceKind,
///   interfaceDisplayName);
/// - addresses from getifaddrs, as numeric text (getnameinfo);
/// - the primary interfaces from the default routes of <root>/proc/net/route and
///   <root>/proc/net/ipv6_route (kept open).
/// Netlink and getifaddrs ask the kernel about the network namespace of the calling thread; only
/// the files are read under the root folder.
class LinuxNetworkSource final : public NetworkSource {
public:
    /// `linkChanges`, when given, is raised at every rtnetlink report of this namespace (a link
    /// change among them) by a notifier that is listening; this source is its only taker.
    explicit LinuxNetworkSource(std::string root = "/", std::shared_ptr<ChangeFlag> linkChanges = nullptr);
    ~LinuxNetworkSource() override;
    LinuxNetworkSource(const LinuxNetworkSource&) = delete;
    LinuxNetworkSource& operator=(const LinuxNetworkSource&) = delete;

    bool readInterfaceList(std::vector<InterfaceEntry>& entries) override;
    std::optional<InterfaceCounters> readCounters(std::int32_t index) override;
    void readCountersOf(std::span<const std::int32_t> indexes,
                        std::span<std::optional<InterfaceCounters>> counters) override;
    void readSystemInterfaces(std::vector<SystemInterface>& interfaces) override;
    void readAddresses(std::vector<InterfaceAddress>& addresses) override;
    std::optional<std::string> primaryInterface(AddressFamily family) override;

private:
    enum class Exchange : std::uint8_t { ok, failed, truncated };

    bool openSocket();
    void closeSocket() noexcept;
    /// Sends a link request for `index` (0 with `dump` for every interface) and collects the link
    /// replies: into `entries` when given (batch by batch, as the names point into the buffer),
    /// else into links_.
    Exchange exchange(std::int32_t index, bool dump, std::vector<InterfaceEntry>* entries);
    bool request(std::int32_t index, bool dump);
    /// The index the interface called `name` has now (one ioctl on the socket); nullopt when none.
    std::optional<std::int32_t> indexOfName(const std::string& name);
    /// Whether a link may have changed since the last list: a change notification (or a lost one)
    /// came since, or there is no subscription to tell.
    bool linksMayHaveChanged();

    std::string root_;
    int socket_ = -1;
    std::uint32_t sequence_ = 0;
    /// Receives one datagram of replies; grows (with 4096 bytes of headroom) when one did not fit.
    std::vector<std::uint8_t> buffer_;
    std::vector<NetlinkLink> links_;
    /// The interfaces of the last list read, with their names and flags.
    std::vector<InterfaceEntry> listed_;
    /// Subscribed to link changes (RTMGRP_LINK), non-blocking; nullopt when it cannot be.
    std::optional<NetlinkSocket> linkChanges_;
    std::shared_ptr<ChangeFlag> linkFlag_;
    bool linkChangedSinceList_ = true;
    std::vector<std::byte> changeBuffer_;
    KeptOpenFile netDev_;
    KeptOpenFile routes_;
    KeptOpenFile routes6_;
};

}  // namespace varnel
