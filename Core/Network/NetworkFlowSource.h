#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "Foundation/Clock.h"

namespace varnel {

/// One open connection as the system reports it now.
struct SocketCounters {
    std::uint64_t identity = 0;  ///< the system's identity of the socket, unique while it lives
    std::uint64_t inode = 0;     ///< the socket's file identity; 0 when no process holds it
    std::uint64_t received = 0;  ///< cumulative bytes received
    std::uint64_t sent = 0;      ///< cumulative bytes sent, each byte once
    /// Runs over the loopback interface: bound to it, between loopback addresses, or to one of
    /// this machine's own addresses.
    bool isLoopback = false;
};

/// The process that holds a socket.
struct SocketOwner {
    std::int32_t pid = 0;
    std::string name;  ///< empty when unreadable
};

/// Where the traffic monitor reads the system's connections. Used only on the monitor's queue.
class NetworkFlowSource {
public:
    virtual ~NetworkFlowSource() = default;

    /// Starts reading; false when the system offers no per-connection counters (then nothing
    /// else is called).
    virtual bool open() = 0;

    /// Fills `sockets` (cleared first, storage kept) with every open connection and its counters;
    /// false when the system gave no complete answer.
    virtual bool readSockets(std::vector<SocketCounters>& sockets) = 0;

    /// Fills `ended` (cleared first, storage kept) with the connections that ended since the
    /// previous call, each with its final counters (`inode` 0), as far as the system tells them;
    /// a connection may come once more or not at all (when the system's queue of them overflowed).
    /// Call it after readSockets: a connection that ended before a read began is then reported
    /// by the call after that read or by the next one. False when the source cannot tell ends
    /// (then a connection's bytes after the last read that saw it are never known).
    virtual bool readEnded(std::vector<SocketCounters>& ended) {
        ended.clear();
        return false;
    }

    /// Adds to `owners` the process holding each socket file of `inodes` that can be found; one
    /// process per inode (the lowest process id when several share it). Looks no further once
    /// `deadline` (on ContinuousClock) has passed; returns false when it stopped there with some
    /// inode not found, true when every process that could hold one was looked at.
    virtual bool findOwners(std::span<const std::uint64_t> inodes,
                            std::map<std::uint64_t, SocketOwner>& owners, ContinuousInstant deadline) = 0;

    /// Stops reading and releases what open() took.
    virtual void close() = 0;
};

}  // namespace varnel
