#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace varnel {

/// Per-flow byte accounting of the traffic monitor: keeps every open flow's cumulative counters
/// and how much of them was already handed out, and on each take() hands out the bytes moved
/// since the previous take, per process, leaving out loopback traffic. Bytes of a flow that ended
/// between two takes are kept until the next one.
///
/// Not thread-safe: the monitor uses it only on its own queue.
class NetworkTrafficLedger {
public:
    /// The system's handle of one flow; only compared.
    using SourceID = std::uint64_t;

    /// Bytes one process moved.
    struct Traffic {
        std::string name;  ///< the process's name; empty when the system gives none
        std::uint64_t received = 0;
        std::uint64_t sent = 0;

        friend bool operator==(const Traffic&, const Traffic&) = default;
    };

    /// Bytes by process id.
    using TrafficByProcess = std::map<std::int32_t, Traffic>;

    struct Flow {
        std::int32_t sourcePID = 0;  ///< the process id the system reported for the flow
        std::int32_t pid = 0;        ///< the process the flow's bytes are attributed to
        std::string name;            ///< that process's name; empty when unknown
        std::uint64_t received = 0;  ///< cumulative bytes as last reported
        std::uint64_t sent = 0;
        std::uint64_t takenReceived = 0;  ///< how much of `received` was handed out; never above it
        std::uint64_t takenSent = 0;      ///< how much of `sent` was handed out; never above it
        bool isLoopback = false;          ///< once set, stays set for the flow's life
    };

    /// Applies a report that names the flow's process. With `sourcePID` below 1 it is only a
    /// count update (updateCounts). When the flow is known under the same `sourcePID`, its counters
    /// are updated, the handed-out marks lowered to at most the new counters and `isLoopback` is
    /// kept set once set. Otherwise the flow is (re)started with nothing handed out, attributed to
    /// (`pid`, `name`); the old flow's bytes not yet handed out are dropped.
    void update(SourceID source, std::int32_t sourcePID, std::int32_t pid, std::string_view name,
                std::uint64_t received, std::uint64_t sent, bool isLoopback);

    /// Sets the counters of a known flow, lowering the handed-out marks to at most the new values
    /// (a counter that went backwards restarts from its new value). An unknown source is ignored.
    void updateCounts(SourceID source, std::uint64_t received, std::uint64_t sent);

    /// Counts a known flow's bytes up to (`received`, `sent`) as handed out, to nobody: they moved
    /// in a window whose answer could not name the flow's process. The marks never go above the
    /// flow's counters nor below what was handed out before. An unknown source is ignored.
    void handOut(SourceID source, std::uint64_t received, std::uint64_t sent);

    /// The flow ended: its bytes not yet handed out wait in the closed list for the next take().
    /// Loopback flows and flows with nothing left to hand out are simply dropped. The flow is
    /// remembered as ended until the second expireEnded() after this, so that its final counters,
    /// when the system reports them late, can still be counted by finish().
    void close(SourceID source);

    /// The flow ended with the final counters (`received`, `sent`). An open flow takes them (as
    /// updateCounts) and is closed. A flow closed earlier, and not yet expired, adds what its final
    /// counters hold beyond the last ones it had to the closed list (a final counter below them
    /// adds nothing). An unknown source is ignored, and a second report of one flow adds nothing.
    void finish(SourceID source, std::uint64_t received, std::uint64_t sent);

    /// Forgets the flows that ended before the previous call: a report of their final counters
    /// comes too late to be counted. The monitor calls it once per read of the connections.
    void expireEnded();

    /// Hands out every byte not handed out before, per process: the closed flows' bytes and each
    /// open flow's difference since its last take. Loopback flows contribute nothing; processes
    /// that moved nothing are not listed. The first name seen for a process stays.
    TrafficByProcess take();

    /// Forgets every flow and every closed byte.
    void clear() noexcept;

    const std::map<SourceID, Flow>& flows() const noexcept { return flows_; }
    const TrafficByProcess& closed() const noexcept { return closed_; }

private:
    static void add(TrafficByProcess& traffic, const Flow& flow, std::uint64_t received, std::uint64_t sent);

    std::map<SourceID, Flow> flows_;
    TrafficByProcess closed_;
    /// Flows closed since the last expireEnded(), and those closed before it: their last counters,
    /// all handed out or in the closed list.
    std::map<SourceID, Flow> ended_;
    std::map<SourceID, Flow> endedBefore_;
};

}  // namespace varnel
