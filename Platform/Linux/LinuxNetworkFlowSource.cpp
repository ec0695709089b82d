#include "Platform/Linux/LinuxNetworkFlowSource.h"

#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "Core/Readers/TextFromCString.h"

namespace varnel {

namespace {

// TCP states (include/net/tcp_states.h) whose sockets are left out of the dump.
constexpr std::uint32_t tcpSynReceived = 3;
constexpr std::uint32_t tcpTimeWait = 6;
constexpr std::uint32_t tcpListen = 10;
constexpr std::uint32_t tcpNewSynReceived = 12;
// TCP states after the peer's FIN came in.
constexpr std::uint8_t tcpCloseWait = 8;
constexpr std::uint8_t tcpLastAck = 9;
constexpr std::uint8_t tcpClosing = 11;
constexpr std::uint32_t dumpedStates =
    ~((1U << tcpSynReceived) | (1U << tcpTimeWait) | (1U << tcpListen) | (1U << tcpNewSynReceived));

/// A dump answer's datagrams are at most 32 KiB; twice that leaves room.
constexpr std::size_t receiveBufferSize = 64 * 1024;

/// The sock_diag multicast groups of TCP socket destruction (linux/sock_diag.h: SKNLGRP_*), as
/// bind's group mask.
constexpr std::uint32_t tcpDestroyGroups =
    (1U << (SKNLGRP_INET_TCP_DESTROY - 1)) | (1U << (SKNLGRP_INET6_TCP_DESTROY - 1));
/// Exact requests sent in one datagram: their answers (about 1 KiB each in the receive buffer)
/// must fit the socket's default receive buffer, as the kernel drops what does not.
constexpr std::size_t requestsAtOnce = 32;
/// Room for one answer to an exact request (a socket with its counters, about 500 bytes).
constexpr std::size_t answerSlotSize = 2048;
/// Reads that may ask for the known connections only before one lists them all again.
constexpr std::uint32_t listingEvery = 30;
/// Beyond this many known connections, asking for each costs more than a listing (about 2 us
/// each against some 2 ms for a table of 262,144 buckets).
constexpr std::size_t mostAskedFor = 1000;

/// Room for the notifications of one sampling interval: each takes about 1 KiB of the socket's
/// buffer, so about 4,000 ends between two reads before the kernel drops some.
constexpr int endsBufferBytes = 4 << 20;

using Address = std::array<std::uint8_t, 16>;

/// IPv4 addresses as IPv4-mapped IPv6 (::ffff:a.b.c.d), IPv6 ones as they are.
Address normalized(std::uint8_t family, const std::uint8_t* bytes) noexcept {
    Address address{};
    if (family == AF_INET) {
        address[10] = 0xff;
        address[11] = 0xff;
        std::memcpy(address.data() + 12, bytes, 4);
    } else {
        std::memcpy(address.data(), bytes, 16);
    }
    return address;
}

bool isMappedIPv4(const Address& address) noexcept {
    return std::all_of(address.begin(), address.begin() + 10, [](std::uint8_t b) { return b == 0; }) &&
           address[10] == 0xff && address[11] == 0xff;
}

bool isLoopbackAddress(const Address& address) noexcept {
    if (isMappedIPv4(address)) return address[12] == 127;
    return std::all_of(address.begin(), address.end() - 1, [](std::uint8_t b) { return b == 0; }) &&
           address[15] == 1;
}

bool isUnspecified(const Address& address) noexcept {
    if (isMappedIPv4(address))
        return std::all_of(address.begin() + 12, address.end(), [](std::uint8_t b) { return b == 0; });
    return std::all_of(address.begin(), address.end(), [](std::uint8_t b) { return b == 0; });
}

/// Payload bytes received: bytes_received also counts the peer's FIN once it came (the states
/// after it: CLOSE_WAIT, LAST_ACK, CLOSING).
std::uint64_t payloadReceived(const InetDiagSocket& socket) noexcept {
    const std::uint64_t received = socket.bytesReceived.value_or(0);
    const bool finReceived =
        socket.state == tcpCloseWait || socket.state == tcpLastAck || socket.state == tcpClosing;
    return finReceived && received > 0 ? received - 1 : received;
}

/// Payload bytes sent once: everything transmitted less retransmissions. Kernels before 4.19
/// give only bytes_acked, which also counts an active open's SYN.
std::uint64_t payloadSent(const InetDiagSocket& socket) noexcept {
    if (socket.bytesSent && socket.bytesRetransmitted) {
        return *socket.bytesSent - std::min(*socket.bytesSent, *socket.bytesRetransmitted);
    }
    return socket.bytesAcked.value_or(0);
}

/// The name in <pid>/comm of the proc folder `procFolder`; empty when unreadable.
std::string processName(int procFolder, std::int32_t pid) {
    char path[32];
    const auto end = std::to_chars(path, path + sizeof path - 6, pid).ptr;
    std::memcpy(end, "/comm", 6);
    const int fd = ::openat(procFolder, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char name[64];
    const ssize_t length = ::read(fd, name, sizeof name);
    ::close(fd);
    if (length <= 0) return {};
    std::size_t size = static_cast<std::size_t>(length);
    if (name[size - 1] == '\n') --size;
    return textFromCString(std::span<const char>(name, size));
}

}  // namespace

LinuxNetworkFlowSource::LinuxNetworkFlowSource(std::string root) : root_(std::move(root)) {
    if (root_.empty() || root_.back() != '/') root_ += '/';
}

LinuxNetworkFlowSource::~LinuxNetworkFlowSource() { close(); }

bool LinuxNetworkFlowSource::open() {
    close();
    // A dump answer comes at once; the bound only guards against a kernel that never answers.
    socket_ = NetlinkSocket::requesting(1000, NETLINK_SOCK_DIAG);
    if (!socket_) return false;
    buffer_.resize(std::max(receiveBufferSize, requestsAtOnce * answerSlotSize));
    loopbackIndex_ = ::if_nametoindex("lo");
    // One dump of both families where the kernel still answers the older TCP request, else one
    // per family. A kernel without TCP socket diagnostics answers the first dump with an error;
    // one without IPv6 (booted with ipv6.disable=1) has no IPv6 sockets to list.
    // The path names the namespace of the calling thread, as the netlink socket takes it.
    tcpStatistics_.emplace("/proc/thread-self/net/snmp");
    tcpStatistics_->read();
    opensAtListing_.reset();
    listings_ = 0;
    diagSockets_.clear();
    if (dump(AF_UNSPEC)) {
        families_.assign({AF_UNSPEC});
    } else if (dump(AF_INET)) {
        families_.assign({AF_INET});
        if (dump(AF_INET6)) families_.push_back(AF_INET6);
    } else {
        close();
        return false;
    }
    // A kernel may refuse the groups to a process without CAP_NET_ADMIN: ends are then not heard.
    ends_ = NetlinkSocket::listening(NETLINK_SOCK_DIAG, tcpDestroyGroups, endsBufferBytes);
    // Subscribed before the first read, so no change after it goes unseen.
    addressChanges_ =
        NetlinkSocket::listening(NETLINK_ROUTE, RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR, 64 << 10);
    hasAddresses_ = false;
    return true;
}

void LinuxNetworkFlowSource::close() {
    socket_.reset();
    tcpStatistics_.reset();
    opensAtListing_.reset();
    ends_.reset();
    addressChanges_.reset();
}

bool LinuxNetworkFlowSource::readEnded(std::vector<SocketCounters>& ended) {
    ended.clear();
    if (!ends_) return false;
    diagEnded_.clear();
    for (;;) {
        const NetlinkSocket::Received received = ends_->receive(buffer_);
        // An overflow lost some notifications (their connections keep their last read bytes);
        // the ones still queued are read on.
        if (received.receipt == NetlinkSocket::Receipt::overflow) continue;
        if (received.receipt != NetlinkSocket::Receipt::message) break;
        if (!received.fromKernel) continue;
        parseInetDiagDatagram(received.bytes, diagEnded_);
    }
    for (InetDiagSocket& socket : diagEnded_) {
        if (socket.cookie == 0) continue;
        // Destroyed sockets are in CLOSE; most ended with the peer's FIN, counted by bytes_received.
        socket.state = tcpCloseWait;
        ended.push_back(
            SocketCounters{socket.cookie, 0, payloadReceived(socket), payloadSent(socket), false});
    }
    return true;
}

bool LinuxNetworkFlowSource::dump(std::uint8_t family) {
    if (!socket_) return false;
    // Drop whatever a dump abandoned earlier left queued.
    socket_->discardPending(buffer_);

    if (family == AF_UNSPEC) {
        // The older TCP request lists both families in one walk of the kernel's TCP hash.
        inet_diag_req request{};
        request.idiag_family = AF_UNSPEC;
        request.idiag_ext = 1U << (INET_DIAG_INFO - 1);
        request.idiag_states = dumpedStates;
        if (!socket_->request(TCPDIAG_GETSOCK, NLM_F_DUMP, std::as_bytes(std::span(&request, 1))))
            return false;
    } else {
        inet_diag_req_v2 request{};
        request.sdiag_family = family;
        request.sdiag_protocol = IPPROTO_TCP;
        request.idiag_ext = 1U << (INET_DIAG_INFO - 1);
        request.idiag_states = dumpedStates;
        if (!socket_->request(SOCK_DIAG_BY_FAMILY, NLM_F_DUMP, std::as_bytes(std::span(&request, 1))))
            return false;
    }

    const std::size_t before = diagSockets_.size();
    for (;;) {
        const NetlinkSocket::Received received = socket_->reply(buffer_);
        if (received.receipt != NetlinkSocket::Receipt::message) break;
        if (!received.fromKernel) continue;  // only the kernel answers
        switch (parseInetDiagDatagram(received.bytes, diagSockets_)) {
            case InetDiagDumpStatus::more:
                continue;
            case InetDiagDumpStatus::done:
                return true;
            case InetDiagDumpStatus::interrupted:
            case InetDiagDumpStatus::failed:
                break;
        }
        break;
    }
    diagSockets_.resize(before);
    return false;
}

bool LinuxNetworkFlowSource::addressesChanged() {
    // Without the subscription, every read asks for the addresses again.
    if (!addressChanges_) return true;
    bool changed = !hasAddresses_;
    for (;;) {
        const NetlinkSocket::Received received = addressChanges_->receive(buffer_);
        if (received.receipt == NetlinkSocket::Receipt::none) break;
        if (received.receipt == NetlinkSocket::Receipt::failed) return true;
        // A message, or notifications the kernel dropped (overflow): read the addresses anew.
        changed = true;
    }
    hasAddresses_ = true;
    return changed;
}

void LinuxNetworkFlowSource::readOwnAddresses() {
    ownAddresses_.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr) continue;
        if (entry->ifa_addr->sa_family == AF_INET) {
            const auto* ip = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            ownAddresses_.push_back(
                normalized(AF_INET, reinterpret_cast<const std::uint8_t*>(&ip->sin_addr)));
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto* ip = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            ownAddresses_.push_back(normalized(AF_INET6, ip->sin6_addr.s6_addr));
        }
    }
    ::freeifaddrs(list);
    std::ranges::sort(ownAddresses_);
}

bool LinuxNetworkFlowSource::isLoopback(const InetDiagSocket& socket) const {
    if (loopbackIndex_ != 0 && socket.interfaceIndex == loopbackIndex_) return true;
    const Address local = normalized(socket.family, socket.local.data());
    const Address remote = normalized(socket.family, socket.remote.data());
    if (isLoopbackAddress(local) || isLoopbackAddress(remote)) return true;
    if (isUnspecified(remote)) return false;
    return remote == local || std::ranges::binary_search(ownAddresses_, remote);
}

bool LinuxNetworkFlowSource::listAll() {
    diagSockets_.clear();
    for (const std::uint8_t family : families_) {
        // An inconsistent dump (sockets came or went meanwhile) is tried once more: a socket
        // missing from a read would count as ended.
        if (!dump(family) && !dump(family)) return false;
    }
    return true;
}

bool LinuxNetworkFlowSource::readKnown() {
    std::swap(knownSockets_, diagSockets_);
    diagSockets_.clear();
    std::vector<std::byte>& bodies = requestBodies_;
    for (std::size_t from = 0; from < knownSockets_.size(); from += requestsAtOnce) {
        const std::size_t count = std::min(requestsAtOnce, knownSockets_.size() - from);
        bodies.resize(count * sizeof(inet_diag_req_v2));
        for (std::size_t i = 0; i < count; ++i) {
            const InetDiagSocket& known = knownSockets_[from + i];
            inet_diag_req_v2 request{};
            request.sdiag_family = known.family;
            request.sdiag_protocol = IPPROTO_TCP;
            request.idiag_ext = 1U << (INET_DIAG_INFO - 1);
            request.idiag_states = dumpedStates;
            request.id.idiag_sport = htons(known.localPort);
            request.id.idiag_dport = htons(known.remotePort);
            std::memcpy(request.id.idiag_src, known.local.data(), sizeof request.id.idiag_src);
            std::memcpy(request.id.idiag_dst, known.remote.data(), sizeof request.id.idiag_dst);
            request.id.idiag_if = known.interfaceIndex;
            request.id.idiag_cookie[0] = static_cast<std::uint32_t>(known.cookie);
            request.id.idiag_cookie[1] = static_cast<std::uint32_t>(known.cookie >> 32);
            std::memcpy(bodies.data() + i * sizeof request, &request, sizeof request);
        }
        const std::optional<std::uint32_t> first =
            socket_->requestEach(SOCK_DIAG_BY_FAMILY, 0, bodies, sizeof(inet_diag_req_v2), requests_);
        if (!first) return false;
        // Every answer is queued by the time the send returned; one missing was dropped.
        std::size_t answered = 0;
        while (answered < count) {
            answers_.clear();
            if (socket_->receiveQueued(buffer_, answerSlotSize, answers_) != NetlinkSocket::Receipt::message)
                return false;
            for (const std::span<const std::byte> datagram : answers_) {
                const InetDiagAnswers answers = parseInetDiagAnswers(datagram, *first, count, diagSockets_);
                if (answers.failed) return false;
                answered += answers.answered;
            }
        }
    }
    // An exact request finds a connection in any state: one that went on to TIME_WAIT has ended
    // as a listing sees it. The kernel checked the cookie.
    std::erase_if(diagSockets_, [](const InetDiagSocket& socket) {
        return socket.state >= 32 || ((1U << socket.state) & dumpedStates) == 0;
    });
    return true;
}

bool LinuxNetworkFlowSource::readSockets(std::vector<SocketCounters>& sockets) {
    sockets.clear();
    if (!socket_) return false;
    // Read before the sockets: a connection that opens after this is counted for the next read.
    std::optional<std::uint64_t> opens;
    if (const std::optional<std::string_view> text = tcpStatistics_->read()) opens = tcpOpenCount(*text);
    const bool mayHaveNew = !opens || opens != opensAtListing_ || readsSinceListing_ + 1 >= listingEvery ||
                            diagSockets_.size() > mostAskedFor;
    if (!mayHaveNew && readKnown()) {
        ++readsSinceListing_;
    } else {
        if (!listAll()) {
            opensAtListing_.reset();
            return false;
        }
        opensAtListing_ = opens;
        readsSinceListing_ = 0;
        ++listings_;
    }
    if (addressesChanged()) readOwnAddresses();
    sockets.reserve(diagSockets_.size());
    for (const InetDiagSocket& socket : diagSockets_) {
        sockets.push_back(SocketCounters{socket.cookie, socket.inode, payloadReceived(socket),
                                         payloadSent(socket), isLoopback(socket)});
    }
    return true;
}

bool LinuxNetworkFlowSource::listProcesses() {
    pids_.clear();
    DIR* proc = ::opendir((root_ + "proc").c_str());
    if (proc == nullptr) return false;
    while (const dirent* entry = ::readdir(proc)) {
        std::int32_t pid = 0;
        const char* const end = entry->d_name + std::strlen(entry->d_name);
        const auto [last, error] = std::from_chars(entry->d_name, end, pid);
        if (error == std::errc{} && last == end && pid > 0) pids_.push_back(pid);
    }
    ::closedir(proc);
    std::ranges::sort(pids_);
    return true;
}

void LinuxNetworkFlowSource::forgetSockets(HolderProcess& process) {
    // Only a process that held sockets has entries to drop.
    if (process.sockets == 0) return;
    std::erase_if(holders_, [&](const auto& holder) { return holder.second == process.pid; });
    process.sockets = 0;
}

bool LinuxNetworkFlowSource::scanLinks(int procFolder, HolderProcess& process) {
    forgetSockets(process);
    process.scan = scanCount_;
    char path[32];
    const auto end = std::to_chars(path, path + sizeof path - 4, process.pid).ptr;
    std::memcpy(end, "/fd", 4);
    const int folder = ::openat(procFolder, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    DIR* fds = ::fdopendir(folder);
    if (fds == nullptr) {
        ::close(folder);
        return false;
    }
    char target[64];
    while (const dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.') continue;
        const ssize_t length = ::readlinkat(folder, entry->d_name, target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) continue;
        if (const std::optional<std::uint64_t> inode =
                socketInodeOfLink(std::string_view(target, static_cast<std::size_t>(length)))) {
            holders_.emplace_back(*inode, process.pid);
            ++process.sockets;
            if (std::ranges::binary_search(missing_, *inode)) ++found_;
        }
    }
    ::closedir(fds);
    return true;
}

bool LinuxNetworkFlowSource::findOwners(std::span<const std::uint64_t> inodes,
                                        std::map<std::uint64_t, SocketOwner>& owners,
                                        ContinuousInstant deadline) {
    wanted_.assign(inodes.begin(), inodes.end());
    std::ranges::sort(wanted_);
    wanted_.erase(std::ranges::unique(wanted_).begin(), wanted_.end());
    std::erase(wanted_, 0);
    if (wanted_.empty()) return true;

    const int procFolder = ::open((root_ + "proc").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFolder < 0 || !listProcesses()) {
        if (procFolder >= 0) ::close(procFolder);
        return true;  // no process can be looked at
    }
    ++scanCount_;
    missing_.clear();
    found_ = 0;

    // Pass 1: the processes that are new or whose fd folder changed since the last lookup. The
    // links of the others are taken as they were.
    bool cut = false;
    nextHolderProcesses_.clear();
    auto known = holderProcesses_.begin();
    char path[32];
    for (const std::int32_t pid : pids_) {
        for (; known != holderProcesses_.end() && known->pid < pid; ++known)
            forgetSockets(*known);  // ended
        HolderProcess process{.pid = pid};
        bool wasKnown = false;
        if (known != holderProcesses_.end() && known->pid == pid) {
            process = *known;
            wasKnown = true;
            ++known;
        }
        const auto end = std::to_chars(path, path + sizeof path - 4, pid).ptr;
        std::memcpy(end, "/fd", 4);
        struct stat folder {};
        if (::fstatat(procFolder, path, &folder, 0) != 0) {
            forgetSockets(process);
            continue;  // ended, or not ours to look at
        }
        const std::int64_t modified =
            static_cast<std::int64_t>(folder.st_mtim.tv_sec) * 1'000'000'000 + folder.st_mtim.tv_nsec;
        const bool changed = !wasKnown || process.folderSize != static_cast<std::int64_t>(folder.st_size) ||
                             process.folderModified != modified;
        process.folderSize = static_cast<std::int64_t>(folder.st_size);
        process.folderModified = modified;
        if (changed && !cut) {
            if (ContinuousClock::now() >= deadline) {
                cut = true;
                // Not read: forget what it held, so the next lookup reads it.
                process.folderSize = -1;
            } else if (!scanLinks(procFolder, process)) {
                continue;
            }
        } else if (changed) {
            process.folderSize = -1;
        }
        nextHolderProcesses_.push_back(process);
    }
    for (; known != holderProcesses_.end(); ++known)
        forgetSockets(*known);
    std::swap(holderProcesses_, nextHolderProcesses_);

    // Names the holders of the wanted sockets not named yet; lists the others in missing_.
    const auto resolve = [&] {
        std::ranges::sort(holders_);
        missing_.clear();
        found_ = 0;
        std::int32_t namedPID = 0;
        std::string name;
        for (const std::uint64_t inode : wanted_) {
            if (owners.contains(inode)) continue;
            // Sorted by (inode, pid): the first entry of an inode is its lowest holder.
            const auto at =
                std::ranges::lower_bound(holders_, std::pair<std::uint64_t, std::int32_t>{inode, 0});
            if (at == holders_.end() || at->first != inode) {
                missing_.push_back(inode);
                continue;
            }
            if (at->second != namedPID) {
                namedPID = at->second;
                name = processName(procFolder, namedPID);
            }
            owners.emplace(inode, SocketOwner{at->second, name});
        }
    };
    resolve();

    // Pass 2, only while a socket is still not found: a process may have closed one descriptor
    // and opened another without its fd folder showing it. The processes that held sockets are
    // read first, as the likeliest to have opened more; the lookup stops once all are found.
    for (const bool heldSockets : {true, false}) {
        for (HolderProcess& process : holderProcesses_) {
            if (missing_.empty() || cut) break;
            if (process.scan == scanCount_ || (process.sockets > 0) != heldSockets) continue;
            if (ContinuousClock::now() >= deadline) {
                cut = true;
                break;
            }
            scanLinks(procFolder, process);
            if (found_ > 0) resolve();
        }
    }
    ::close(procFolder);
    return !cut || missing_.empty();
}

}  // namespace varnel
