#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Network/NetworkPathMonitor.h"
#include "Foundation/Executor.h"
#include "Foundation/RunLoop.h"
#include "Platform/Linux/NetlinkSocket.h"
#include "Platform/Linux/SystemChangesQueue.h"

namespace varnel {

/// Watches the network path through rtnetlink: listens to the kernel's reports of changed links,
/// addresses and routes on `queue`, and at each batch of reports reads the routes (an
/// RTM_GETROUTE dump) and the interfaces (`getifaddrs`), computes `networkPath` and posts it to
/// `main` when it differs from the last one posted. The first path is read in the constructor
/// and posted at once. The sockets keep the network namespace of the constructing thread;
/// `getifaddrs` runs on the queue's thread, so the queue must be in the same namespace.
///
/// A monitor whose sockets cannot be opened reports one unsatisfied path and nothing more.
class LinuxNetworkPathMonitor final : public NetworkPathMonitor {
public:
    LinuxNetworkPathMonitor(Executor& main, std::function<void(const NetworkPath&)> onPath,
                            SerialQueue& queue = SystemChangesQueue::shared());
    /// Ends the watch (waiting for a handler in progress); no report runs afterwards.
    ~LinuxNetworkPathMonitor() override;

    /// The current path of the constructing thread's namespace, read with `requests`.
    static NetworkPath readPath(NetlinkSocket& requests);

private:
    struct Box {
        std::function<void(const NetworkPath&)> onPath;
    };
    void receiveAll();
    void publish(const NetworkPath& path);

    Executor& main_;
    std::shared_ptr<Box> box_;
    SerialQueue& queue_;
    std::optional<NetlinkSocket> events_;
    std::optional<NetlinkSocket> requests_;
    std::vector<std::byte> buffer_;
    std::optional<NetworkPath> last_;
    WatchID watch_ = 0;
};

}  // namespace varnel
