#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Core/Sampling/ChangeFlag.h"
#include "Foundation/RunLoop.h"
#include "Platform/Linux/NetlinkSocket.h"
#include "Platform/Linux/SystemChangesQueue.h"

namespace varnel {

/// A flag to raise whenever the kernel reports an event of one device subsystem.
struct SubsystemFlag {
    std::string subsystem;  ///< the uevent SUBSYSTEM, such as "block" or "power_supply"
    std::shared_ptr<ChangeFlag> flag;
};

/// Raises the flag of every watched subsystem that the kernel uevent `datagram` belongs to;
/// anything that is not a kernel uevent raises nothing.
void raiseFlagsForUevent(std::span<const char> datagram, std::span<const SubsystemFlag> watched);

/// Listens to the kernel's device events (a NETLINK_KOBJECT_UEVENT socket, kernel group) on the
/// system-changes queue and raises the flags of the subsystems they belong to: devices that
/// appear, go away or change. When the kernel reports that events were dropped, every flag is
/// raised, since any of them may have been among them.
///
/// The flags are never raised by anything else; a notifier whose socket could not be opened
/// leaves them as they were (raised at creation), so their owners fall back on their own timers.
class UeventNotifier {
public:
    explicit UeventNotifier(std::vector<SubsystemFlag> watched,
                            SerialQueue& queue = SystemChangesQueue::shared());
    /// Ends the watch first (waiting for a handler in progress), so no callback touches a flag
    /// after this returns.
    ~UeventNotifier();
    UeventNotifier(const UeventNotifier&) = delete;
    UeventNotifier& operator=(const UeventNotifier&) = delete;

    /// Whether the socket is open and watched.
    bool isListening() const noexcept { return watch_ != 0; }

private:
    void receiveAll();

    std::vector<SubsystemFlag> watched_;
    SerialQueue& queue_;
    std::optional<NetlinkSocket> socket_;
    std::vector<std::byte> buffer_;
    WatchID watch_ = 0;
};

}  // namespace varnel
