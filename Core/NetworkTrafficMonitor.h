#pragma once

#include <memory>
#include <string_view>

#include "Core/NetworkFlowSource.h"
#include "Core/NetworkTrafficSource.h"

namespace varnel {

class SerialQueue;

/// Watches every connection of the system through a NetworkFlowSource and hands out bytes per
/// process through a NetworkTrafficLedger.
///
/// Everything that touches the source or the ledger runs on the monitor's own serial queue. The
/// sampling thread triggers a refresh by an asynchronous submission and waits for it with a
/// deadline, so it never holds the queue; it takes the ledger's bytes and stops the source by
/// synchronous submissions. Work left on the queue holds the monitor's state weakly and does
/// nothing once the monitor is gone or stopped.
///
/// A refresh reads every connection: known ones update their flow's counters; new ones are
/// attributed to the process that holds their socket (one scan of the processes' files per
/// refresh, and only when a new connection appeared); a connection no process could be found for
/// is not retried while it lives, and its bytes stay unattributed. A known flow missing from the
/// read has ended and is closed in the ledger.
class NetworkTrafficMonitor final : public NetworkTrafficSource {
public:
    /// The queue's identifier (too long for a thread name; used as its tag).
    static constexpr std::string_view queueLabel = "com.ostrand.VarnelZuvuz.network-processes";
    /// The name of the queue's thread (at most 15 bytes).
    static constexpr std::string_view threadName = "Varnel traffic";
    /// The nice value the queue's thread adds to the process's: background (utility) work.
    static constexpr int niceness = 5;

    /// Starts a monitor over `flows`; nullptr when the source cannot be opened.
    static std::unique_ptr<NetworkTrafficMonitor> make(std::unique_ptr<NetworkFlowSource> flows);

    /// Stops the queue (a refresh already running finishes first) and closes the source.
    ~NetworkTrafficMonitor() override;
    NetworkTrafficMonitor(const NetworkTrafficMonitor&) = delete;
    NetworkTrafficMonitor& operator=(const NetworkTrafficMonitor&) = delete;

    /// Refreshes the flows on the queue and waits at most `timeout` for it; then takes the ledger.
    /// A refresh that fails counts as not answered. A refresh that comes late still updates the
    /// ledger, so its bytes go to the next answered query.
    std::optional<TrafficByProcess> query(Duration timeout) override;

    /// Closes the source and empties the ledger; later queries answer at once with no bytes.
    void stop() override;

private:
    struct State;

    NetworkTrafficMonitor();
    /// Runs `job` on the queue and waits for it.
    template <typename Job>
    void runOnQueue(Job&& job);

    std::shared_ptr<State> state_;
    std::unique_ptr<SerialQueue> queue_;
};

}  // namespace varnel
