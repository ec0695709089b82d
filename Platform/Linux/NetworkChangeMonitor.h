#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/Executor.h"
#include "Foundation/RunLoop.h"
#include "Platform/Linux/GlobalNetworkState.h"
#include "Platform/Linux/NetlinkSocket.h"
#include "Platform/Linux/SystemChangesQueue.h"

namespace varnel {

/// Tells the application core that the machine's global IPv4 or IPv6 state changed: the
/// interface of the preferred default route, its router or that interface's global addresses
/// (GlobalNetworkState). It listens to the kernel's link, address and route reports on the
/// system-changes queue; after each burst of them it reads the routes and addresses again and,
/// when the state differs from the one it last saw, posts one call of `onChange` to the main
/// executor. Reports that change nothing of that state (another interface, a link-local address)
/// give no call; several changes give several calls.
///
/// Confined to the main executor's thread: made, used and destroyed there. `onChange` runs there
/// and never after the monitor is destroyed. A monitor whose sockets could not be opened, or whose
/// first reading of the state failed, never calls back.
class NetworkChangeMonitor {
public:
    /// The name of the monitor's session, kept for diagnostics.
    static constexpr const char* sessionName = "com.ostrand.VarnelZuvuz.network-change";

    /// Reads the state as it is now and starts listening. The sockets are opened in the network
    /// namespace of the calling thread.
    NetworkChangeMonitor(Executor& mainExecutor, std::function<void()> onChange,
                         SerialQueue& queue = SystemChangesQueue::shared());
    /// Stops listening (waiting for a comparison in progress) and drops calls already posted.
    ~NetworkChangeMonitor();
    NetworkChangeMonitor(const NetworkChangeMonitor&) = delete;
    NetworkChangeMonitor& operator=(const NetworkChangeMonitor&) = delete;

    bool isListening() const noexcept { return watch_ != 0; }

    /// Reads the current global state through a dump socket; nullopt when a dump fails (one
    /// interrupted by a change is asked again, up to three times).
    static std::optional<GlobalNetworkState> readState(NetlinkSocket& requests);

private:
    // Holds the callback for the posted calls, which keep it only weakly.
    struct Box {
        std::function<void()> onChange;
    };

    void receiveAll();

    Executor& mainExecutor_;
    std::shared_ptr<Box> box_;
    SerialQueue& queue_;
    std::optional<NetlinkSocket> events_;
    std::optional<NetlinkSocket> requests_;
    std::vector<std::byte> buffer_;
    // Used on the queue's thread once the watch is made.
    GlobalNetworkState state_;
    WatchID watch_ = 0;
};

}  // namespace varnel
