#pragma once

namespace varnel {

/// Tells whether the network the machine uses now is constrained or expensive (a metered link):
/// automatic weather requests are not made over such a network. Called on the transport's own
/// thread before a transfer starts, so an implementation may block briefly and must be
/// thread-safe.
class NetworkCost {
public:
    virtual ~NetworkCost() = default;

    /// True when the current network is constrained or expensive; false when unknown.
    virtual bool isConstrainedOrExpensive() = 0;
};

}  // namespace varnel
