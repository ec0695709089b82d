#pragma once

#include <array>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Network/DNSMessage.h"
#include "Core/Network/UDPConnection.h"
#include "Foundation/Clock.h"
#include "Foundation/Executor.h"
#include "Foundation/Task.h"

namespace varnel {

/// Finds the machine's public address by asking public DNS resolvers a question whose answer is
/// the address the question came from. Nothing is cached or logged.
namespace PublicAddressResolver {

/// The result of one exchange as the resolver keeps it: the address found, the bytes of every
/// datagram received and the number of datagrams that gave no address.
struct Outcome {
    std::optional<std::string> address;
    int bytesReceived = 0;
    int invalid = 0;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

/// Hands the outcome of one exchange to the task waiting for it exactly once, whatever the order
/// in which the finishers (answer, deadline, connection states, cancellation) and the waiter's
/// installation come, and from whichever thread. Thread-safe.
class ResumeOnce {
public:
    /// Installs the suspended `waiter`, to be resumed on `executor` (posted) by the first finish.
    /// Returns false, installing nothing, when an outcome is already stored: the caller then
    /// goes on at once with `outcome()`.
    bool install(std::coroutine_handle<> waiter, Executor& executor);

    /// Stores `outcome` when none is stored yet and resumes the installed waiter, outside the
    /// lock; does nothing otherwise. Returns whether this call stored it.
    bool finish(Outcome outcome);

    /// Whether an outcome is stored.
    bool isFinished() const;

    /// The stored outcome (empty when there is none yet).
    Outcome outcome() const;

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        Executor* executor = nullptr;
    };
    struct State {
        std::optional<Waiter> waiter;
        std::optional<Outcome> outcome;
    };

    mutable std::mutex mutex_;
    State state_;  // guarded by mutex_
};

/// One resolver to ask: a literal IP address, a port and the question it answers with the
/// asker's address.
struct Server {
    std::string host;
    std::uint16_t port = 0;
    DNSMessage::Question question;

    friend bool operator==(const Server&, const Server&) = default;
};

/// The record of one exchange: the query's length, the sum of the lengths of all datagrams
/// received, the address found and the datagrams that gave none.
struct Exchange {
    Server server;
    int bytesSent = 0;
    int bytesReceived = 0;
    std::optional<std::string> address;
    int invalidDatagrams = 0;

    friend bool operator==(const Exchange&, const Exchange&) = default;
};

/// Turns the bytes of one datagram into an address, or nothing.
using Parse = std::function<std::optional<std::string>(std::span<const std::uint8_t>)>;

/// The deadline of one exchange, counted from the start of its connection.
inline constexpr Duration timeout = std::chrono::seconds(2);

/// An exchange ends once this many datagrams have failed to give an address.
inline constexpr int maximumInvalidDatagrams = 3;

/// The label of each exchange's queue (a log tag: Linux thread names hold 15 bytes, so the
/// queue's thread is named `queueThreadName`).
inline constexpr std::string_view queueLabel = "com.ostrand.VarnelZuvuz.public-address";
inline constexpr std::string_view queueThreadName = "Varnel pubaddr";
/// The queue's nice value over the process's: background work of utility priority.
inline constexpr int queueNiceness = 5;

/// The two resolvers, in the order they are asked, over IPv4 when `hasIPv4`, else over IPv6:
/// 1. the first public resolver on port 53 with a TXT question of class chaos for the name to
///    which it answers with the asker's address as text;
/// 2. the second public resolver on port 53 with a question of class internet, type `a` when
///    `hasIPv4`, else `aaaa`, for the name to which it answers with the asker's address.
std::array<Server, 2> servers(bool hasIPv4);

/// The first public address the resolvers give, asked one after another (the next one only when
/// the previous exchange gave no address), as text in the system's standard notation; nothing
/// when none gives one. Never fails; ends within about `timeout` per resolver asked, and
/// promptly with nothing when the calling task is cancelled (no further resolver is asked then).
/// A resolver whose question name cannot be encoded, whose port is 0 or to which
/// `makeConnection` makes no connection is skipped.
Task<std::optional<std::string>> lookUp(bool hasIPv4, UDPConnectionFactory makeConnection);

/// `lookUp` over the given resolvers, in their order.
Task<std::optional<std::string>> lookUp(std::vector<Server> servers, UDPConnectionFactory makeConnection);

/// One exchange with `server` under `deadline`: `bytesSent` is the query's length, the rest comes
/// from the exchange's outcome. A cancelled task, a name that cannot be encoded, a port of 0 or no
/// connection give an exchange with zero counts and no address.
Task<Exchange> query(Server server, Duration deadline, UDPConnectionFactory makeConnection);

/// The exchange itself, on a new serial queue of its own (a thread named `queueThreadName`):
/// starts `connection` (not started before), sends `sending` as one datagram once it is ready,
/// and reads one datagram at a time, applying `parse` to those of at most 512 bytes (a longer
/// one counts as invalid without being parsed). It finishes, exactly once, on the first of: a
/// datagram that gives an address; the `maximumInvalidDatagrams`th that gives none; a receive
/// failure or an empty delivery; a send failure; the connection entering `waiting`, `failed` or
/// `cancelled`; `deadline` after the start, with the tally so far; or cancellation of the
/// calling task, with an empty outcome. Before it returns it cancels the connection and stops
/// the queue, so nothing of the exchange runs afterwards.
Task<Outcome> receiveAnswer(UDPConnection& connection, std::vector<std::uint8_t> sending, Duration deadline,
                            Parse parse);

/// `receiveAnswer` with the callbacks, the send completion and the deadline on `queue`, which must
/// outlive the connection's work; the connection is cancelled before this returns.
Task<Outcome> receiveAnswer(UDPConnection& connection, std::vector<std::uint8_t> sending, Duration deadline,
                            Parse parse, Executor& queue);

/// A new random query id (16 bits of the system's random source).
std::uint16_t randomQueryID();

}  // namespace PublicAddressResolver

}  // namespace varnel
