#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Executor.h"

namespace varnel {

/// One UDP conversation with one peer, driven through callbacks on a serial queue: the transport
/// of the public-address lookup. An implementation accepts datagrams from its peer only and
/// reads one datagram per `receiveMessage`, so unread datagrams stay with the system.
///
/// Every callback runs on the queue given to `start`, posted, never inline in the call that
/// caused it. The methods are called from the queue, except `setStateHandler`, `start` and
/// `cancel`, which the owner calls.
class UDPConnection {
public:
    enum class State { setup, waiting, preparing, ready, failed, cancelled };

    /// One delivery of `receiveMessage`.
    struct Datagram {
        /// The datagram's bytes; an implementation may keep only the first part of a long one.
        std::vector<std::uint8_t> content;
        /// The datagram's full length in bytes (more than `content.size()` when cut); 0 when
        /// nothing came.
        std::size_t length = 0;
        /// The receive failed (for example the peer's port is closed).
        bool failed = false;
    };

    using StateHandler = std::function<void(State)>;
    using SendCompletion = std::move_only_function<void(bool failed)>;
    using ReceiveCompletion = std::move_only_function<void(Datagram)>;

    virtual ~UDPConnection() = default;

    /// Sets the callback told of every change of state; call before `start`.
    virtual void setStateHandler(StateHandler handler) = 0;

    /// Opens the conversation; its callbacks then run on `queue`, which must outlive it or its
    /// `cancel`. The state goes to `ready`, or to `waiting` or `failed` when the peer cannot be
    /// reached. Once only.
    virtual void start(Executor& queue) = 0;

    /// Sends `message` as one datagram; `completion` tells whether that failed.
    virtual void send(std::vector<std::uint8_t> message, SendCompletion completion) = 0;

    /// Asks for the next datagram: `completion` gets it, or a failure. One request at a time.
    virtual void receiveMessage(ReceiveCompletion completion) = 0;

    /// Ends the conversation: when this returns, no further callback is posted (one last
    /// `cancelled` state when it was started), and later calls do nothing. Pending completions
    /// are dropped. Must not be called from the queue.
    virtual void cancel() = 0;
};

/// Makes a connection, not yet started, to `host` (a literal IPv4 or IPv6 address) and `port`;
/// nothing when no connection can be made.
using UDPConnectionFactory =
    std::function<std::unique_ptr<UDPConnection>(const std::string& host, std::uint16_t port)>;

}  // namespace varnel
