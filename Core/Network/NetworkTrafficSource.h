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

    /// Stops watching the system, synchronously, and forgets every byte not yet handed out.
    virtual void stop() = 0;
};

}  // namespace varnel
