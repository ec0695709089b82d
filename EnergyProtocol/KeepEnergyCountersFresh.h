#pragma once

#include <cstdint>
#include <expected>

#include "EnergyProtocol/EnergyHelperProtocol.h"
#include "Foundation/MessageDecodingError.h"
#include "Foundation/MessageTree.h"

namespace varnel {

/// The energy-counter helper's one request: keep the system's energy counters fresh for one
/// lease. The application repeats it to renew the lease.
struct KeepEnergyCountersFresh {
    std::uint32_t protocolVersion = EnergyHelperProtocol::version;

    /// {protocolVersion U}.
    MessageTree toMessage() const;

    /// Strict decoding of what the helper receives: the keys exactly {"protocolVersion"}
    /// ("unexpected keys", also for an empty dictionary), then the version as an unsigned 32-bit
    /// integer. The version's value is the helper's to judge.
    static std::expected<KeepEnergyCountersFresh, MessageDecodingError> fromMessage(const MessageTree& tree);

    friend bool operator==(const KeepEnergyCountersFresh&, const KeepEnergyCountersFresh&) = default;
};

}  // namespace varnel
