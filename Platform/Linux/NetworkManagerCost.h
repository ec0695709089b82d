#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include "Foundation/Diagnostics.h"
#include "Foundation/SerialQueue.h"
#include "Platform/Desktop/NetworkCost.h"

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace varnel {

/// Whether the machine's network is metered, as NetworkManager says: the manager's "Metered"
/// property (org.freedesktop.NetworkManager at /org/freedesktop/NetworkManager, type u) read over
/// the system bus with sd-bus. 1 ("yes") and 3 ("guess-yes") count as expensive; 0 (unknown),
/// 2 ("no") and 4 ("guess-no") do not. Without NetworkManager (no bus, no such service, no answer
/// within the timeout) the network never counts as expensive, and one diagnostic line says so
/// each time that state begins.
///
/// Each question opens its own bus connection, so any thread may ask and nothing is kept between
/// questions. The weather transport asks before each automatic request.
class NetworkManagerCost final : public NetworkCost {
public:
    /// `busAddress`: the bus to ask (a D-Bus address); none for the system bus.
    explicit NetworkManagerCost(std::optional<std::string> busAddress = std::nullopt,
                                Diagnostics diagnostics = {},
                                std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

    bool isConstrainedOrExpensive() override;

    /// The "Metered" value now; none when NetworkManager cannot be asked.
    std::optional<std::uint32_t> metered();

private:
    std::optional<std::string> busAddress_;
    DiagnosticRepeatFilter diagnostics_;
    std::chrono::milliseconds timeout_;
};

/// NetworkManager's account of the machine's connection: the manager's "State" (NMState: 70
/// connected-global, 60 connected-site, 50 connected-local, 20 disconnected …) and "Metered"
/// (NMMetered), each none when the manager did not give it as a D-Bus u.
struct NetworkManagerConnection {
    std::optional<std::uint32_t> state;
    std::optional<std::uint32_t> metered;

    /// A state through which the network can be reached: connected-site or connected-global.
    bool isUsable() const noexcept { return state == 60u || state == 70u; }
    /// Metered "yes" or "guess-yes".
    bool isMetered() const noexcept { return metered == 1u || metered == 3u; }

    friend bool operator==(const NetworkManagerConnection&, const NetworkManagerConnection&) = default;
};

/// One asynchronous question to NetworkManager about the connection, asked on a serial queue of
/// its own: the queue's thread connects to the bus (the system bus, or `busAddress`), asks for the
/// manager's properties (org.freedesktop.DBus.Properties.GetAll) without waiting, and reads the
/// answer when the bus becomes readable. `onAnswer` runs on the queue once: with the connection,
/// or with none when NetworkManager cannot be asked (no bus, the name has no owner, an error
/// answer, the connection lost). While NetworkManager does not answer, nothing is called and the
/// queue stays free, so the owner may add its own timers to `queue()`.
class NetworkManagerConnectionQuery {
public:
    using Answer = std::move_only_function<void(std::optional<NetworkManagerConnection>)>;

    /// Starts the queue, its thread named `threadName` (15 bytes are kept), and the question.
    NetworkManagerConnectionQuery(const std::string& threadName, std::optional<std::string> busAddress,
                                  Answer onAnswer);
    /// Stops the queue (joining its thread, which never waits on the bus) and then closes the bus
    /// without waiting for it; no call of `onAnswer` runs afterwards. Not on the queue's thread.
    ~NetworkManagerConnectionQuery() = default;
    NetworkManagerConnectionQuery(const NetworkManagerConnectionQuery&) = delete;
    NetworkManagerConnectionQuery& operator=(const NetworkManagerConnectionQuery&) = delete;

    SerialQueue& queue() { return queue_; }

private:
    void start(std::optional<std::string> busAddress);
    void pump();
    void answer(std::optional<NetworkManagerConnection> connection);
    // The bus's callbacks (sd-bus types), defined beside the code.
    struct Callbacks;

    // The connection and the pending call, closed (without waiting) when the query ends.
    struct Connection {
        sd_bus* bus = nullptr;
        sd_bus_slot* call = nullptr;
        Connection() = default;
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        ~Connection();
    };

    Connection connection_;
    Answer onAnswer_;
    bool answered_ = false;
    WatchID watch_ = 0;
    // Declared last, so it stops first: nothing runs on the bus while it closes.
    SerialQueue queue_;
};

}  // namespace varnel
