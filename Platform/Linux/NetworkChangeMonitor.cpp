/*
 * Watches the kernel's routing netlink reports and tells the main executor when the state read
 * back from the kernel's default routes and addresses changes. The constructor opens the listening
 * socket before the request socket, takes a first reading with readState, and only then watches
 * the listening descriptor on the serial queue. receiveAll runs there: it drains pending
 * datagrams, reads the state again once per burst and posts onChange only on a difference. Posted
 * calls hold the callback box weakly, so once the destructor resets it, any call still queued does
 * nothing.
 */
#include "Platform/Linux/NetworkChangeMonitor.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include "Platform/Linux/NetlinkMessages.h"
#include "Platform/Linux/RouteChangeNotifier.h"

namespace varnel {

namespace {

constexpr std::size_t eventBufferBytes = 32 * 1024;
// Caps the datagrams read in one wake; when the cap is hit, the comparison still runs for what was
// read.
constexpr int datagramsPerWake = 256;
constexpr int dumpAttempts = 3;

// Returns the first dump that succeeds out of up to dumpAttempts tries; nullopt when all three
// fail.
std::optional<std::vector<std::byte>> dumpWithRetries(NetlinkSocket& requests, std::uint16_t type) {
    for (int attempt = 0; attempt < dumpAttempts; ++attempt) {
        if (auto answer = requests.dump(type)) return answer;
    }
    return std::nullopt;
}

}  // namespace

std::optional<GlobalNetworkState> NetworkChangeMonitor::readState(NetlinkSocket& requests) {
    const auto routeBytes = dumpWithRetries(requests, RTM_GETROUTE);
    if (!routeBytes) return std::nullopt;
    const auto addressBytes = dumpWithRetries(requests, RTM_GETADDR);
    if (!addressBytes) return std::nullopt;

    std::vector<RouteEntry> routes;
    NetlinkMessageWalker routeWalker(*routeBytes);
    while (const auto message = routeWalker.next()) {
        if (message->type != RTM_NEWROUTE) continue;
        // Only default routes matter; skipping the others keeps a large table cheap.
        if (auto route = parseRouteMessage(message->payload); route && route->destinationLength == 0)
            routes.push_back(std::move(*route));
    }
    std::vector<AddressEntry> addresses;
    NetlinkMessageWalker addressWalker(*addressBytes);
    while (const auto message = addressWalker.next()) {
        if (message->type != RTM_NEWADDR) continue;
        if (auto address = parseAddressMessage(message->payload)) addresses.push_back(std::move(*address));
    }
    return GlobalNetworkState::from(routes, addresses);
}

NetworkChangeMonitor::NetworkChangeMonitor(Executor& mainExecutor, std::function<void()> onChange,
                                           SerialQueue& queue)
    : mainExecutor_(mainExecutor),
      box_(std::make_shared<Box>(Box{std::move(onChange)})),
      queue_(queue),
      buffer_(eventBufferBytes) {
    // Listen first, then read: a change between the two is seen as a report and compared again.
    events_ = NetlinkSocket::listening(NETLINK_ROUTE, networkChangeGroups());
    requests_ = NetlinkSocket::requesting();
    // Without both sockets, or below without a first reading, no watch is made, so isListening
    // stays false and onChange never runs.
    if (!events_ || !requests_) return;
    const auto initial = readState(*requests_);
    if (!initial) return;
    state_ = *initial;
    watch_ = queue_.watchReadable(events_->descriptor(), [this] { receiveAll(); });
}

NetworkChangeMonitor::~NetworkChangeMonitor() {
    if (watch_ != 0) queue_.unwatch(watch_);
    box_.reset();  // calls already posted find the box gone
}

void NetworkChangeMonitor::receiveAll() {
    bool reported = false;
    for (int taken = 0; taken < datagramsPerWake; ++taken) {
        const auto received = events_->receive(buffer_);
        if (received.receipt == NetlinkSocket::Receipt::message) {
            // Only datagrams marked as coming from the kernel count as reports; others are read
            // and dropped.
            reported = reported || received.fromKernel;
        } else if (received.receipt == NetlinkSocket::Receipt::overflow) {
            reported = true;  // reports were lost: compare anyway
        } else {
            // Any other receipt ends the drain for this wake.
            break;
        }
    }
    if (!reported) return;
    // One comparison per burst; a failed reading leaves the old state for the next report.
    const auto now = readState(*requests_);
    if (!now || *now == state_) return;
    state_ = *now;
    mainExecutor_.post([weakBox = std::weak_ptr<Box>(box_)] {
        if (const auto box = weakBox.lock(); box && box->onChange) box->onChange();
    });
}

}  // namespace varnel
