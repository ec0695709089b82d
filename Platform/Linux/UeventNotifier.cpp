#include "Platform/Linux/UeventNotifier.h"

#include <linux/netlink.h>

#include "Platform/Linux/Uevent.h"

namespace varnel {

namespace {

// The multicast group on which the kernel itself sends uevents (the udev daemon uses group 2).
constexpr std::uint32_t kernelUeventGroup = 1;
// A uevent datagram is at most a few KiB (the kernel's environment buffer holds 2 KiB of fields).
constexpr std::size_t ueventBufferBytes = 8 * 1024;
// Datagrams taken per wake, so that one burst cannot hold the queue; the rest come at later wakes.
constexpr int ueventsPerWake = 256;

}  // namespace

void raiseFlagsForUevent(std::span<const char> datagram, std::span<const SubsystemFlag> watched) {
    const auto event = parseUevent(datagram);
    if (!event) return;
    for (const auto& entry : watched) {
        if (entry.subsystem == event->subsystem) entry.flag->raise();
    }
}

UeventNotifier::UeventNotifier(std::vector<SubsystemFlag> watched, SerialQueue& queue)
    : watched_(std::move(watched)), queue_(queue), buffer_(ueventBufferBytes) {
    socket_ = NetlinkSocket::listening(NETLINK_KOBJECT_UEVENT, kernelUeventGroup);
    if (!socket_) return;
    watch_ = queue_.watchReadable(socket_->descriptor(), [this] { receiveAll(); });
}

UeventNotifier::~UeventNotifier() {
    if (watch_ != 0) queue_.unwatch(watch_);
}

void UeventNotifier::receiveAll() {
    for (int taken = 0; taken < ueventsPerWake; ++taken) {
        const auto received = socket_->receive(buffer_);
        switch (received.receipt) {
            case NetlinkSocket::Receipt::message:
                // Only the kernel's own messages count; another process may send to the group.
                if (received.fromKernel) {
                    raiseFlagsForUevent(std::span(reinterpret_cast<const char*>(received.bytes.data()),
                                                  received.bytes.size()),
                                        watched_);
                }
                break;
            case NetlinkSocket::Receipt::overflow:
                for (const auto& entry : watched_)
                    entry.flag->raise();
                break;
            case NetlinkSocket::Receipt::none:
            case NetlinkSocket::Receipt::failed:
                return;
        }
    }
}

}  // namespace varnel
