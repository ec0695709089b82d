/*
 * Watches rtnetlink change groups and reports the resulting network path on the main executor. The
 * constructor subscribes before the first route dump and publishes that dump's path, then watches
 * the event socket on the serial queue. Each wake drains notifications and, on a kernel message or
 * an overflow, reads the path anew. publish drops repeats and posts through a weak pointer, so
 * reports outstanding at destruction are dropped.
 */
#include "Platform/Linux/LinuxNetworkPathMonitor.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include "Platform/Linux/LinuxNetworkPath.h"
#include "Platform/Linux/NetlinkMessages.h"
#include "Platform/Linux/RouteChangeNotifier.h"

namespace varnel {

namespace {

constexpr std::size_t eventBufferBytes = 32 * 1024;
constexpr int pathMessagesPerWake = 256;
constexpr int dumpAttempts = 3;

}  // namespace

// Up to three dump attempts, after which an empty path is returned. Only RTM_NEWROUTE messages
// with prefix length 0 are kept.
NetworkPath LinuxNetworkPathMonitor::readPath(NetlinkSocket& requests) {
    std::optional<std::vector<std::byte>> bytes;
    for (int attempt = 0; attempt < dumpAttempts && !bytes; ++attempt)
        bytes = requests.dump(RTM_GETROUTE);
    if (!bytes) return NetworkPath{};
    std::vector<RouteEntry> routes;
    NetlinkMessageWalker walker(*bytes);
    while (const auto message = walker.next()) {
        if (message->type != RTM_NEWROUTE) continue;
        if (auto route = parseRouteMessage(message->payload); route && route->destinationLength == 0)
            routes.push_back(std::move(*route));
    }
    const std::vector<PathInterface> interfaces = readPathInterfaces();
    return networkPath(routes, interfaces);
}

LinuxNetworkPathMonitor::LinuxNetworkPathMonitor(Executor& main,
                                                 std::function<void(const NetworkPath&)> onPath,
                                                 SerialQueue& queue)
    : main_(main),
      box_(std::make_shared<Box>(Box{std::move(onPath)})),
      queue_(queue),
      buffer_(eventBufferBytes) {
    // Listen first, then read: a change between the two is reported and read again.
    events_ = NetlinkSocket::listening(NETLINK_ROUTE, networkChangeGroups());
    requests_ = NetlinkSocket::requesting();
    // Without both sockets, an empty path goes to publish and no watch is set up, so later changes
    // are never reported.
    if (!events_ || !requests_) {
        publish(NetworkPath{});
        return;
    }
    publish(readPath(*requests_));
    watch_ = queue_.watchReadable(events_->descriptor(), [this] { receiveAll(); });
}

LinuxNetworkPathMonitor::~LinuxNetworkPathMonitor() {
    if (watch_ != 0) queue_.unwatch(watch_);
    box_.reset();  // reports already posted find the box gone
}

void LinuxNetworkPathMonitor::publish(const NetworkPath& path) {
    // Identical paths are not posted again; the lambda captures its own copy of path.
    if (last_ == path) return;
    last_ = path;
    main_.post([weak = std::weak_ptr<Box>(box_), path] {
        if (const auto box = weak.lock()) box->onPath(path);
    });
}

void LinuxNetworkPathMonitor::receiveAll() {
    bool changed = false;
    // At most 256 messages per wake. An overflow means notifications were lost, so the path is
    // read again anyway; messages not from the kernel are ignored.
    for (int taken = 0; taken < pathMessagesPerWake; ++taken) {
        const auto received = events_->receive(buffer_);
        if (received.receipt == NetlinkSocket::Receipt::message) {
            changed = changed || received.fromKernel;
        } else if (received.receipt == NetlinkSocket::Receipt::overflow) {
            changed = true;
        } else {
            break;
        }
    }
    if (changed) publish(readPath(*requests_));
}

}  // namespace varnel
