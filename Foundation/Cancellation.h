#pragma once

#include <stop_token>

namespace varnel {

/// The owner's side of cancellation: `request_stop()` cancels, exactly once, every operation
/// holding one of its tokens. Thread-safe.
using CancellationSource = std::stop_source;

/// The cancelled operation's side: `stop_requested()` tells whether its owner cancelled it.
/// Thread-safe; copies share the state.
using CancellationToken = std::stop_token;

/// Runs a callback once when its token is cancelled: at once in the constructor when it already
/// is, otherwise on the thread that cancels. The destructor deregisters it and, when the callback
/// is running on another thread at that moment, waits for it to return.
template <typename Callback>
using CancellationCallback = std::stop_callback<Callback>;

/// The error of an operation that ended because it was cancelled.
struct Cancelled {
    friend constexpr bool operator==(Cancelled, Cancelled) noexcept = default;
};

}  // namespace varnel
