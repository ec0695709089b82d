#pragma once

#include <memory>

#include "Core/Sampling/ChangeFlag.h"
#include "Platform/Linux/MountChangeNotifier.h"
#include "Platform/Linux/RouteChangeNotifier.h"
#include "Platform/Linux/SystemChangesQueue.h"
#include "Platform/Linux/UeventNotifier.h"

namespace varnel {

/// The change notifiers of the built-in readers, with the flags they raise:
/// - `disks()`: a block device or partition appeared, went away or changed (uevent "block");
/// - `battery()`: a power supply appeared, went away or reported new values (uevent
///   "power_supply");
/// - `network()`: a network link, address or route changed (rtnetlink);
/// - `networkLinks()`: the same reports, for the interface source (whether a name may have passed
///   to another interface), so that it needs no subscription of its own;
/// - `mounts()`: the mount table of this process's namespace changed (a watch on mountinfo).
/// Every flag starts raised. Each flag has one owner, the reader that takes it at its reads;
/// the notifiers keep running for as long as this object lives, which must be at least as long as
/// the readers that hold the flags use them for change reports.
class LinuxChangeNotifiers {
public:
    /// Opens the sockets in the network namespace of the calling thread; their notifications are
    /// handled on `queue`.
    explicit LinuxChangeNotifiers(SerialQueue& queue = SystemChangesQueue::shared());

    std::shared_ptr<ChangeFlag> disks() const { return disks_; }
    std::shared_ptr<ChangeFlag> battery() const { return battery_; }
    std::shared_ptr<ChangeFlag> network() const { return network_; }
    std::shared_ptr<ChangeFlag> networkLinks() const { return networkLinks_; }
    std::shared_ptr<ChangeFlag> mounts() const { return mounts_; }

    /// Whether the device events and the network reports are received.
    bool receivesDeviceEvents() const noexcept { return uevents_.isListening(); }
    bool receivesNetworkReports() const noexcept { return routes_.isListening(); }
    bool receivesMountChanges() const noexcept { return mountTable_.isListening(); }

private:
    std::shared_ptr<ChangeFlag> disks_ = std::make_shared<ChangeFlag>();
    std::shared_ptr<ChangeFlag> battery_ = std::make_shared<ChangeFlag>();
    std::shared_ptr<ChangeFlag> network_ = std::make_shared<ChangeFlag>();
    std::shared_ptr<ChangeFlag> networkLinks_ = std::make_shared<ChangeFlag>();
    std::shared_ptr<ChangeFlag> mounts_ = std::make_shared<ChangeFlag>();
    UeventNotifier uevents_;
    RouteChangeNotifier routes_;
    MountChangeNotifier mountTable_;
};

}  // namespace varnel
