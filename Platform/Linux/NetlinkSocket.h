#pragma once

#include <linux/netlink.h>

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
        /// The datagram's whole size: that of `bytes`, or more when it did not fit the buffer
        /// (only `reply` tells; 0 where unknown).
        std::size_t size = 0;
    };

    /// A non-blocking socket of `protocol` (NETLINK_ROUTE, NETLINK_KOBJECT_UEVENT) that listens to
    /// the multicast `groups`, with a receive buffer of about `receiveBufferBytes` (more than the
    /// default when the process may raise it); nullopt when the socket cannot be made or bound.
    static std::optional<NetlinkSocket> listening(int protocol, std::uint32_t groups,
                                                  int receiveBufferBytes = 1 << 20);

    /// A blocking socket of `protocol` (NETLINK_ROUTE, NETLINK_SOCK_DIAG) for requests, whose
    /// receives give up after `timeout` milliseconds; nullopt when it cannot be made.
    static std::optional<NetlinkSocket> requesting(int timeoutMilliseconds = 1000,
                                                   int protocol = NETLINK_ROUTE);

    ~NetlinkSocket();
    NetlinkSocket(NetlinkSocket&& other) noexcept;
    NetlinkSocket& operator=(NetlinkSocket&& other) noexcept;
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    int descriptor() const noexcept { return fd_; }

    /// Receives one datagram into `buffer`.
    Received receive(std::span<std::byte> buffer) noexcept;

    /// Sends the kernel a request of `type` with NLM_F_REQUEST and `flags` (NLM_F_DUMP, …) and
    /// the fixed message `body` (rtgenmsg, ifinfomsg, inet_diag_req_v2, …; at most 240 bytes),
    /// under the next sequence number; that number, nullopt when the send fails.
    std::optional<std::uint32_t> request(std::uint16_t type, std::uint16_t flags,
                                         std::span<const std::byte> body) noexcept;

    /// Sends the kernel `count` requests of `type` in one datagram, each with NLM_F_REQUEST and
    /// `flags` and the fixed body of `bodySize` bytes at its place in `bodies`, under consecutive
    /// sequence numbers, with `scratch` as the datagram's storage; the first number, nullopt when
    /// the send fails. The kernel answers them one after another before the send returns.
    std::optional<std::uint32_t> requestEach(std::uint16_t type, std::uint16_t flags,
                                             std::span<const std::byte> bodies, std::size_t bodySize,
                                             std::vector<std::byte>& scratch);

    /// Receives without waiting the datagrams already queued, as many as fit, each into its own
    /// `slotSize` part of `buffer` (at most 64 at once), and appends their bytes to `datagrams`:
    /// `message` when at least one came (`datagrams` then holds those from the kernel), `none`
    /// when nothing is pending, `overflow` when a datagram did not fit its slot or the kernel
    /// dropped some, `failed` on any other error.
    Receipt receiveQueued(std::span<std::byte> buffer, std::size_t slotSize,
                          std::vector<std::span<const std::byte>>& datagrams);

    /// Waits (up to the socket's timeout) for the next datagram of an answer and receives it into
    /// `buffer`: `message`, `overflow` when it did not fit (its `size` tells how big it was),
    /// `failed` on a timeout or any other error. A signal does not end the wait.
    Received reply(std::span<std::byte> buffer) noexcept;

    /// Reads and drops whatever is queued, with `buffer` as scratch space: what is left of an
    /// answer given up on earlier. The kernel refuses a new dump on the socket (EBUSY) while one
    /// runs, and a dump only moves on as its datagrams are read.
    void discardPending(std::span<std::byte> buffer) noexcept;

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
