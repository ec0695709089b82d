#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace varnel {

/// A netlink socket (close-on-exec), move-only; the descriptor is closed with the object.
///
/// A socket keeps the network namespace of the thread that opened it, whichever thread reads it.
class NetlinkSocket {
public:
    /// What one receive gave.
    enum class Receipt {
        message,   ///< a whole datagram is in `bytes`
        none,      ///< nothing pending (or a signal interrupted the call)
        overflow,  ///< the kernel dropped messages, or a datagram did not fit the buffer
        failed,    ///< any other error
    };
    struct Received {
        Receipt receipt = Receipt::none;
        std::span<const std::byte> bytes;
        bool fromKernel = false;  ///< sent by the kernel (port 0), not by another process
    };

    /// A non-blocking socket of `protocol` (NETLINK_ROUTE, NETLINK_KOBJECT_UEVENT) that listens to
    /// the multicast `groups`, with a receive buffer of about `receiveBufferBytes` (more than the
    /// default when the process may raise it); nullopt when the socket cannot be made or bound.
    static std::optional<NetlinkSocket> listening(int protocol, std::uint32_t groups,
                                                  int receiveBufferBytes = 1 << 20);

    /// A blocking NETLINK_ROUTE socket for dump requests, whose receives give up after `timeout`
    /// milliseconds; nullopt when it cannot be made.
    static std::optional<NetlinkSocket> requesting(int timeoutMilliseconds = 1000);

    ~NetlinkSocket();
    NetlinkSocket(NetlinkSocket&& other) noexcept;
    NetlinkSocket& operator=(NetlinkSocket&& other) noexcept;
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    int descriptor() const noexcept { return fd_; }

    /// Receives one datagram into `buffer`.
    Received receive(std::span<std::byte> buffer) noexcept;

    /// Asks the kernel for a dump of `type` (RTM_GETROUTE, RTM_GETADDR, …) of every family and
    /// returns the answer's messages, every datagram padded to whole messages, without the
    /// closing NLMSG_DONE; nullopt when the request fails, times out, is answered with an error or
    /// was interrupted by a change during the dump (the caller asks again).
    std::optional<std::vector<std::byte>> dump(std::uint16_t type);

private:
    explicit NetlinkSocket(int fd) noexcept : fd_(fd) {}

    int fd_ = -1;
    std::uint32_t sequence_ = 0;
};

}  // namespace varnel
