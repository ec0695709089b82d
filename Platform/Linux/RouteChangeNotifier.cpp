/*
 * Opens an rtnetlink socket joined to the link, address and route groups. On each readable wake of
 * the serial queue it drains the socket and raises the change flags. Messages are not parsed: any
 * kernel message, or an overflow, counts as a change.
 */
#include "Platform/Linux/RouteChangeNotifier.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

namespace varnel {

namespace {

constexpr std::size_t routeBufferBytes = 32 * 1024;
constexpr int routeMessagesPerWake = 256;

}  // namespace

std::uint32_t networkChangeGroups() noexcept {
    return RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
}

RouteChangeNotifier::RouteChangeNotifier(std::shared_ptr<ChangeFlag> flag, SerialQueue& queue,
                                         std::shared_ptr<ChangeFlag> linkFlag)
    : flag_(std::move(flag)), linkFlag_(std::move(linkFlag)), queue_(queue), buffer_(routeBufferBytes) {
    socket_ = NetlinkSocket::listening(NETLINK_ROUTE, networkChangeGroups());
    if (!socket_) return;
    watch_ = queue_.watchReadable(socket_->descriptor(), [this] { receiveAll(); });
}

RouteChangeNotifier::~RouteChangeNotifier() {
    if (watch_ != 0) queue_.unwatch(watch_);
}

void RouteChangeNotifier::raise() noexcept {
    flag_->raise();
    if (linkFlag_) linkFlag_->raise();
}

void RouteChangeNotifier::receiveAll() {
    // At most 256 receives are made per wake, so a steady flood cannot keep one wake running
    // without end.
    for (int taken = 0; taken < routeMessagesPerWake; ++taken) {
        const auto received = socket_->receive(buffer_);
        switch (received.receipt) {
            case NetlinkSocket::Receipt::message:
                // Only messages from the kernel raise the flags; a message from any other sender
                // is ignored.
                if (received.fromKernel) raise();
                break;
            case NetlinkSocket::Receipt::overflow:
                // An overflow means reports were dropped, so a change is assumed.
                raise();
                break;
            case NetlinkSocket::Receipt::none:
            case NetlinkSocket::Receipt::failed:
                return;
        }
    }
}

}  // namespace varnel
