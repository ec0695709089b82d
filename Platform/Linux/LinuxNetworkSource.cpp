/*
 * Answers every NetworkSource query from netlink, ioctl, getifaddrs and files under the root
 * folder, with no thread of its own. readInterfaceList first subscribes to link changes and drains
 * them, then dumps RTM_GETLINK through exchange and keeps the result in listed_. readCountersOf
 * leans on listed_: one read of /proc/net/dev serves every index, and an index falls back to a
 * per-index netlink request when the file, the list or the name check fails. The netlink socket,
 * sequence_, buffer_ and links_ are shared by exchange, readCounters and indexOfName. Any failed
 * exchange closes the socket, so the next call opens a fresh one with no leftover replies.
 */
#include "Platform/Linux/LinuxNetworkSource.h"

#include <dirent.h>
#include <errno.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "Core/Readers/TextFromCString.h"
#include "Platform/Linux/ProcText.h"

namespace varnel {

namespace {

/// The kernel sizes the batches of a dump after the largest buffer a reader offered, up to 32 KiB,
/// so a buffer this big receives every batch whole.
constexpr std::size_t initialBufferSize = 32 * 1024;
// Added on top of a datagram's reported size when the buffer grows: a 40000-byte datagram makes a
// 44096-byte buffer.
constexpr std::size_t bufferHeadroom = 4096;
/// Replies come at once; a reply this late means the socket is in trouble.
constexpr timeval replyTimeout{1, 0};
/// No interface list needs more batches than this; a dump that does is treated as a failure.
constexpr int maximumBatches = 4096;

// Checks existence only; readSystemInterfaces uses it for sysfs marker files whose content does
// not matter.
bool networkPathExists(const std::string& path) noexcept { return ::access(path.c_str(), F_OK) == 0; }

// Gives nullopt when the file is unreadable, is not unsigned text, or holds a value above
// UINT32_MAX, so a bad file leaves the type unknown instead of wrapping.
std::optional<std::uint32_t> readLinkType(const std::string& path) {
    std::array<char, 64> buffer;
    const std::optional<std::string_view> text = readSmallFile(path, buffer);
    if (!text) return std::nullopt;
    const std::optional<std::uint64_t> type = proctext::parseUnsignedText(*text);
    if (!type || *type > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(*type);
}

}  // namespace

// No socket is opened here; openSocket opens it on first use by an exchange or an indexOfName
// call.
LinuxNetworkSource::LinuxNetworkSource(std::string root, std::shared_ptr<ChangeFlag> linkChanges)
    : root_(std::move(root)),
      buffer_(initialBufferSize),
      linkFlag_(std::move(linkChanges)),
      netDev_(pathUnderRoot(root_, "proc/net/dev"), 8192),
      routes_(pathUnderRoot(root_, "proc/net/route"), 4096),
      routes6_(pathUnderRoot(root_, "proc/net/ipv6_route"), 4096) {}

LinuxNetworkSource::~LinuxNetworkSource() { closeSocket(); }

bool LinuxNetworkSource::openSocket() {
    // Reuses the open socket, so sequence numbers keep rising across exchanges on it.
    if (socket_ >= 0) return true;
    socket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socket_ < 0) return false;
    // With the timeout, a recvfrom that waits a full second fails (EAGAIN) instead of blocking,
    // and exchange turns that into a failure.
    if (::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &replyTimeout, sizeof replyTimeout) != 0) {
        closeSocket();
        return false;
    }
    return true;
}

void LinuxNetworkSource::closeSocket() noexcept {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

bool LinuxNetworkSource::request(std::int32_t index, bool dump) {
    struct {
        nlmsghdr header;
        ifinfomsg link;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = RTM_GETLINK;
    // nlmsg_flags is 16 bits wide, hence the cast of the combined flags.
    message.header.nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0));
    // The reply parser is handed the same sequence_, tying the replies it accepts to this request.
    message.header.nlmsg_seq = ++sequence_;
    message.link.ifi_family = AF_UNSPEC;
    message.link.ifi_index = index;
    // A zeroed address with only the family set (nl_pid 0) sends the request to the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t n = ::sendto(socket_, &message, sizeof message, 0,
                                   reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
        // A partial send counts as a failure, like an error other than EINTR.
        if (n == static_cast<ssize_t>(sizeof message)) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

LinuxNetworkSource::Exchange LinuxNetworkSource::exchange(std::int32_t index, bool dump,
                                                          std::vector<InterfaceEntry>* entries) {
    // Cleared first so readCounters only ever looks at the links of this exchange.
    links_.clear();
    if (!openSocket()) return Exchange::failed;
    if (!request(index, dump)) {
        closeSocket();
        return Exchange::failed;
    }
    // Whatever goes wrong below may leave replies queued; a new socket starts clean.
    for (int batch = 0; batch < maximumBatches; ++batch) {
        sockaddr_nl sender{};
        socklen_t senderSize = sizeof sender;
        // MSG_TRUNC makes recvfrom return the datagram's full length even when it exceeds the
        // buffer, which is how a cut batch is detected below.
        const ssize_t n = ::recvfrom(socket_, buffer_.data(), buffer_.size(), MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (n < 0) {
            if (errno == EINTR) continue;
            closeSocket();
            return Exchange::failed;
        }
        const auto size = static_cast<std::size_t>(n);
        // The rest of the dump is lost with the cut datagram, so the socket is dropped and the
        // caller retries once with the larger buffer.
        if (size > buffer_.size()) {
            buffer_.assign(size + bufferHeadroom, 0);
            closeSocket();
            return Exchange::truncated;
        }
        if (sender.nl_pid != 0) continue;  // only the kernel answers
        const NetlinkReplies replies = parseLinkMessages({buffer_.data(), size}, sequence_, links_);
        if (replies == NetlinkReplies::failed) {
            closeSocket();
            return Exchange::failed;
        }
        if (entries != nullptr) {
            // The names point into the buffer, which the next batch overwrites.
            for (const NetlinkLink& link : links_) {
                if (link.counters) {
                    entries->push_back(InterfaceEntry{
                        link.index,
                        textFromCString(std::span<const char>(link.name.data(), link.name.size())),
                        *link.counters});
                }
            }
            // Once turned into entries the links are no longer needed; clearing keeps links_ from
            // growing across batches.
            links_.clear();
        }
        if (replies == NetlinkReplies::done) return Exchange::ok;
        // A request for one interface may not end with a done message, so seeing the asked-for
        // index ends it.
        if (!dump && std::any_of(links_.begin(), links_.end(),
                                 [&](const NetlinkLink& link) { return link.index == index; }))
            return Exchange::ok;
    }
    // Only reached after maximumBatches datagrams without a done message.
    closeSocket();
    return Exchange::failed;
}

bool LinuxNetworkSource::linksMayHaveChanged() {
    if (linkFlag_) {
        // take() consumes the flag; the result is latched in linkChangedSinceList_ until the next
        // list resets it.
        if (linkFlag_->take()) linkChangedSinceList_ = true;
        return linkChangedSinceList_;
    }
    // With neither a flag nor a subscription, names are checked at every read.
    if (!linkChanges_) return true;
    for (;;) {
        const NetlinkSocket::Received received = linkChanges_->receive(changeBuffer_);
        if (received.receipt == NetlinkSocket::Receipt::none) break;
        if (received.receipt == NetlinkSocket::Receipt::failed) {
            // Dropping the subscription makes every later call return true until readInterfaceList
            // subscribes again.
            linkChanges_.reset();
            return true;
        }
        linkChangedSinceList_ = true;  // a message, or notifications the kernel dropped
    }
    return linkChangedSinceList_;
}

bool LinuxNetworkSource::readInterfaceList(std::vector<InterfaceEntry>& entries) {
    entries.clear();
    // Subscribed, and emptied, before the list is read: a change after this point shows.
    if (!linkChanges_ && !linkFlag_) {
        changeBuffer_.resize(8192);
        linkChanges_ = NetlinkSocket::listening(NETLINK_ROUTE, RTMGRP_LINK, 256 << 10);
    }
    // Drains notices already queued, so the reset below covers only changes seen before the dump
    // starts.
    linksMayHaveChanged();
    linkChangedSinceList_ = false;
    Exchange result = exchange(0, true, &entries);
    // Exactly one retry: the first truncated exchange has grown the buffer to fit the largest
    // batch it saw.
    if (result == Exchange::truncated) {
        entries.clear();
        result = exchange(0, true, &entries);
    }
    if (result != Exchange::ok) {
        entries.clear();
        // An empty listed_ makes readCountersOf fall back to readCounters for every index until a
        // list succeeds.
        listed_.clear();
        linkChangedSinceList_ = true;
        return false;
    }
    listed_ = entries;
    return true;
}

void LinuxNetworkSource::readCountersOf(std::span<const std::int32_t> indexes,
                                        std::span<std::optional<InterfaceCounters>> counters) {
    // The file is read before notices are drained, so a change that lands after this text forces
    // the name check for it.
    const std::optional<std::string_view> text = netDev_.read();
    const bool checkNames = linksMayHaveChanged();
    // Only the first min(indexes, counters) slots are written; the rest of counters is left as it
    // was.
    for (std::size_t i = 0; i < indexes.size() && i < counters.size(); ++i) {
        // A linear search per index: indexes × listed interfaces comparisons.
        const auto listed = std::find_if(listed_.begin(), listed_.end(), [&](const InterfaceEntry& entry) {
            return entry.index == indexes[i];
        });
        // A name may have passed to another interface since the list (one made again under it, a
        // rename): the file's line is the index's only while the name still leads to it, asked
        // after the file was read.
        if (!text || listed == listed_.end() || (checkNames && indexOfName(listed->name) != indexes[i])) {
            counters[i] = readCounters(indexes[i]);
            continue;
        }
        // Not in the file: the interface is gone (or renamed); the next list tells.
        counters[i] = netDevCounters(*text, listed->name);
        // The file carries counters but no flags; those of the last list are copied in.
        if (counters[i]) counters[i]->flags = listed->counters.flags;
    }
}

std::optional<std::int32_t> LinuxNetworkSource::indexOfName(const std::string& name) {
    // The name must fit IFNAMSIZ with room for its terminator; the zeroed ifreq supplies that
    // terminator after the memcpy.
    if (name.empty() || name.size() >= IFNAMSIZ || !openSocket()) return std::nullopt;
    ifreq request{};
    std::memcpy(request.ifr_name, name.data(), name.size());
    // SIOCGIFINDEX works on any socket, so the netlink socket serves for the ioctl too.
    if (::ioctl(socket_, SIOCGIFINDEX, &request) != 0) return std::nullopt;
    return request.ifr_ifindex;
}

std::optional<InterfaceCounters> LinuxNetworkSource::readCounters(std::int32_t index) {
    if (index <= 0) return std::nullopt;  // 0 asks for no interface in particular
    Exchange result = exchange(index, false, nullptr);
    // One retry after a truncated reply, with the buffer already grown.
    if (result == Exchange::truncated) result = exchange(index, false, nullptr);
    if (result != Exchange::ok) return std::nullopt;
    for (const NetlinkLink& link : links_) {
        // Counters absent from the reply come back as nullopt even when the link was found.
        if (link.index == index) return link.counters;
    }
    return std::nullopt;
}

void LinuxNetworkSource::readSystemInterfaces(std::vector<SystemInterface>& interfaces) {
    interfaces.clear();
    const std::string folder = pathUnderRoot(root_, "sys/class/net");
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::array<char, 4096> uevent;
    // Entries come in directory order, which readdir does not sort.
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string base = folder + "/" + entry->d_name;
        // Entries without a type file are skipped, whatever else they hold.
        if (!networkPathExists(base + "/type")) continue;  // not an interface folder
        LinuxInterfaceFacts facts;
        facts.name = name;
        facts.type = readLinkType(base + "/type");
        facts.wireless = networkPathExists(base + "/wireless") || networkPathExists(base + "/phy80211");
        facts.bridge = networkPathExists(base + "/bridge");
        facts.tun = networkPathExists(base + "/tun_flags");
        facts.device = networkPathExists(base + "/device");
        // A missing or unreadable uevent leaves devType unset; the other facts still decide the
        // kind.
        if (const std::optional<std::string_view> text = readSmallFile(base + "/uevent", uevent))
            facts.devType = ueventDevType(*text);
        const sampling::NetworkInterfaceKind kind = linuxInterfaceKind(facts);
        interfaces.push_back(SystemInterface{std::string(name), interfaceDisplayName(kind), kind});
    }
    ::closedir(dir);
}

void LinuxNetworkSource::readAddresses(std::vector<InterfaceAddress>& addresses) {
    addresses.clear();
    ifaddrs* list = nullptr;
    // A failed getifaddrs leaves the list empty, as no addresses would.
    if (::getifaddrs(&list) != 0) return;
    std::array<char, NI_MAXHOST> host;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_name == nullptr) continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        // getnameinfo needs the exact address size of the family.
        const socklen_t size = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        // Addresses that cannot be rendered as numeric text are skipped, not reported empty.
        if (::getnameinfo(entry->ifa_addr, size, host.data(), host.size(), nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        // strnlen stops at IFNAMSIZ, so an unterminated name is cut there.
        const std::size_t nameLength = ::strnlen(entry->ifa_name, IFNAMSIZ);
        addresses.push_back(InterfaceAddress{
            textFromCString(std::span<const char>(entry->ifa_name, nameLength)),
            family == AF_INET ? AddressFamily::ipv4 : AddressFamily::ipv6,
            textFromCString(std::span<const char>(host)),
        });
    }
    ::freeifaddrs(list);
}

std::optional<std::string> LinuxNetworkSource::primaryInterface(AddressFamily family) {
    // Both files stay open across calls; each call rereads the one for its family.
    KeptOpenFile& file = family == AddressFamily::ipv4 ? routes_ : routes6_;
    const std::optional<std::string_view> text = file.read();
    if (!text) return std::nullopt;
    const std::optional<std::string_view> name =
        family == AddressFamily::ipv4 ? defaultRouteInterface(*text) : defaultIPv6RouteInterface(*text);
    // No default route in the file gives nullopt, as an unreadable file does.
    if (!name) return std::nullopt;
    return std::string(*name);
}

}  // namespace varnel
