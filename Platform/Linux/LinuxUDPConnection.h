#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Core/Network/UDPConnection.h"

namespace varnel {

/// A UDP conversation over a connected datagram socket (socket(2), connect(2)): the kernel then
/// drops datagrams from any other source, and an ICMP port-unreachable from the peer comes back
/// as ECONNREFUSED on the next receive, which is delivered as a failed datagram.
///
/// `start` opens the socket on the calling thread and posts `ready` (or `failed` when the host is
/// no literal address or the socket cannot be made, `waiting` when there is no route). Datagrams
/// are awaited by a thread of the connection's own (poll(2) on the socket and an eventfd), which
/// reads only while a `receiveMessage` is pending and posts each delivery to the queue. A receive
/// keeps the first `keptBytes` bytes of a datagram and reports its full length (MSG_TRUNC).
class LinuxUDPConnection final : public UDPConnection {
public:
    static constexpr std::size_t keptBytes = 513;

    LinuxUDPConnection(std::string host, std::uint16_t port);
    /// Cancels, then closes the socket.
    ~LinuxUDPConnection() override;
    LinuxUDPConnection(const LinuxUDPConnection&) = delete;
    LinuxUDPConnection& operator=(const LinuxUDPConnection&) = delete;

    /// The factory of the public-address lookup.
    static std::unique_ptr<UDPConnection> make(const std::string& host, std::uint16_t port);

    void setStateHandler(StateHandler handler) override;
    void start(Executor& queue) override;
    void send(std::vector<std::uint8_t> message, SendCompletion completion) override;
    void receiveMessage(ReceiveCompletion completion) override;
    /// Stops and joins the receiving thread, then posts `cancelled` once.
    void cancel() override;

private:
    void postState(State state);
    void receiveLoop();
    void wake();

    const std::string host_;
    const std::uint16_t port_;
    StateHandler stateHandler_;
    Executor* queue_ = nullptr;
    int socket_ = -1;
    int wake_ = -1;
    std::thread receiver_;

    std::mutex mutex_;
    // Guarded by mutex_.
    std::optional<ReceiveCompletion> pending_;
    bool cancelled_ = false;
};

}  // namespace varnel
