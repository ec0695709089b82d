#pragma once

#include <optional>

#include "Core/Network/NetworkTrafficLedger.h"
#include "Foundation/Clock.h"

namespace varnel {

/// Where the per-process traffic reader gets bytes per process. Used from the sampling thread.
class NetworkTrafficSource {
public:
    using TrafficByProcess = NetworkTrafficLedger::TrafficByProcess;

    virtual ~NetworkTrafficSource() = default;

    /// The bytes each process moved since the previous answered query (loopback traffic left
    /// out), or nullopt when the system did not answer within `timeout`; then nothing is lost and
    /// the next answered query hands out the bytes of both periods. Blocks at most `timeout`
    /// (plus the short hand-over of the answer). After stop(), answers at once with no bytes.
    virtual std::optional<TrafficByProcess> query(Duration timeout) = 0;

    /// Asks for the system's counters to be read at `first` and then every `every`, each time
    /// ahead of a query expected shortly after: such a query then hands out the bytes of that read
    /// at once, without waiting for a read of its own. The reads stop by themselves once one of
    /// them was not taken by a query in time. Sources that cannot read ahead ignore it; a query
    /// never depends on it.
    virtual void readAhead(ContinuousInstant first, Duration every, Duration timeout) {
        (void)first;
        (void)every;
        (void)timeout;
    }
    /// Whether reads ahead are scheduled.
    virtual bool readsAhead() const { return false; }

    /// Stops watching the system, synchronously, and forgets every byte not yet handed out.
    virtual void stop() = 0;
};

}  // namespace varnel
