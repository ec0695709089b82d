#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Core/Sampling/ChangeFlag.h"
#include "Foundation/RunLoop.h"
#include "Platform/Linux/NetlinkSocket.h"
#include "Platform/Linux/SystemChangesQueue.h"

namespace varnel {

/// The rtnetlink multicast groups through which the kernel reports changes of network links,
/// of IPv4 and IPv6 addresses and of IPv4 and IPv6 routes.
std::uint32_t networkChangeGroups() noexcept;

/// Listens to the kernel's reports of changed network links, addresses and routes (an rtnetlink
/// socket bound to networkChangeGroups()) on the system-changes queue and raises `flag`, and
/// `linkFlag` when given, at each, and when the kernel reports that reports were dropped. The
/// network interface reader takes `flag` to decide whether to rebuild its interface list; the
/// interface source takes `linkFlag` to decide whether its interface names may have moved.
///
/// A notifier whose socket could not be opened never raises the flag.
class RouteChangeNotifier {
public:
    explicit RouteChangeNotifier(std::shared_ptr<ChangeFlag> flag,
                                 SerialQueue& queue = SystemChangesQueue::shared(),
                                 std::shared_ptr<ChangeFlag> linkFlag = nullptr);
    /// Ends the watch first (waiting for a handler in progress), so no callback touches the flag
    /// after this returns.
    ~RouteChangeNotifier();
    RouteChangeNotifier(const RouteChangeNotifier&) = delete;
    RouteChangeNotifier& operator=(const RouteChangeNotifier&) = delete;

    bool isListening() const noexcept { return watch_ != 0; }

private:
    void receiveAll();

    void raise() noexcept;

    std::shared_ptr<ChangeFlag> flag_;
    std::shared_ptr<ChangeFlag> linkFlag_;
    SerialQueue& queue_;
    std::optional<NetlinkSocket> socket_;
    std::vector<std::byte> buffer_;
    WatchID watch_ = 0;
};

}  // namespace varnel
