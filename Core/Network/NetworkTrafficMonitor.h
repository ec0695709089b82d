#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "Core/Network/NetworkFlowSource.h"
#include "Core/Network/NetworkTrafficSource.h"

namespace varnel {

class SerialQueue;

/// Watches every connection of the system through a NetworkFlowSource and hands out bytes per
/// process through a NetworkTrafficLedger.
///
/// Everything that touches the source runs on the monitor's own serial queue, and so does every
/// change to the ledger but one. The sampling thread triggers a refresh by an asynchronous
/// submission and waits for it with a deadline, so it never holds the queue; it takes the ledger's
/// bytes and stops the source by synchronous submissions. Work left on the queue holds the
/// monitor's state weakly and does nothing once the monitor is gone or stopped.
///
/// Refreshes can also be read ahead (readAhead): the queue refreshes on timers of its own, each
/// scheduling the next, and a query that comes at most freshFor() after such a refresh ended takes
/// the ledger's bytes itself, on the calling thread, without waking the queue or waiting for it.
/// The state is under a lock for that; the query only tries it, and while the queue holds it (a
/// read ahead running late) the query refreshes as usual. A read ahead that no query took by the
/// next one only updated the ledger (its bytes go to the next answer) and ends the reads ahead.
///
/// A refresh reads every connection: known ones update their flow's counters, and a known flow
/// missing from the read has ended and is closed in the ledger (its bytes up to the previous read
/// still go to the next answer). Then, still before the answer, the holders of the connections
/// that appeared since the previous read are looked up (only when one appeared), within three
/// quarters of the query's timeout; a new connection's bytes, from its start, go to the answer of
/// the window in which they were counted. A connection whose holder was not found by that
/// deadline is looked up again at the next refresh, and its bytes up to the missed answer stay
/// nobody's. What the connections open at the first read had moved before it is nobody's. A
/// connection no process could be found for is not looked up again while it lives, and its bytes
/// stay unattributed.
///
/// Where the source tells ends (NetworkFlowSource::readEnded), each refresh also takes the final
/// counters of the connections that ended, so a known connection's bytes after the last read that
/// saw it go to its holder too (in the window its end was heard, at the latest the one after).
/// Where it does not, those bytes are lost. Either way a connection that opens and closes between
/// two refreshes is never attributed: its holder cannot be looked up once it is gone.
class NetworkTrafficMonitor final : public NetworkTrafficSource {
public:
    /// The queue's identifier (too long for a thread name; used as its tag).
    static constexpr std::string_view queueLabel = "com.ostrand.VarnelZuvuz.network-processes";
    /// The name of the queue's thread (at most 15 bytes).
    static constexpr std::string_view threadName = "Varnel traffic";
    /// The nice value the queue's thread adds to the process's: background (utility) work.
    static constexpr int niceness = 5;

    /// Starts a monitor over `flows`; nullptr when the source cannot be opened.
    static std::unique_ptr<NetworkTrafficMonitor> make(std::unique_ptr<NetworkFlowSource> flows);

    /// Stops the queue (a refresh already running finishes first) and closes the source.
    ~NetworkTrafficMonitor() override;
    NetworkTrafficMonitor(const NetworkTrafficMonitor&) = delete;
    NetworkTrafficMonitor& operator=(const NetworkTrafficMonitor&) = delete;

    /// Refreshes the flows on the queue and waits at most `timeout` for it and the ledger's take.
    /// A refresh that fails counts as not answered. A refresh that comes late still updates the
    /// ledger but takes nothing, so its bytes go to the next answered query.
    std::optional<TrafficByProcess> query(Duration timeout) override;

    /// Schedules refreshes on the queue at `first` and every `every` after it (each holder lookup
    /// may last three quarters of `timeout`), unless reads ahead are scheduled already.
    void readAhead(ContinuousInstant first, Duration every, Duration timeout) override;
    bool readsAhead() const override;

    /// How long after a read ahead ended a query takes its bytes without a refresh of its own.
    Duration freshFor() const noexcept { return freshFor_; }
    void setFreshFor(Duration freshFor) noexcept { freshFor_ = freshFor; }
    /// When the last read ahead ended, while its bytes wait for a query; waits for a refresh
    /// running on the queue.
    std::optional<ContinuousInstant> readAheadEnded() const;

    /// Closes the source and empties the ledger; later queries answer at once with no bytes.
    void stop() override;

private:
    struct State;
    class Answer;
    struct AheadRead;

    NetworkTrafficMonitor();
    /// Runs `job` on the queue and waits for it.
    template <typename Job>
    void runOnQueue(Job&& job);

    std::shared_ptr<State> state_;
    std::unique_ptr<SerialQueue> queue_;
    Duration freshFor_ = std::chrono::milliseconds(100);
};

}  // namespace varnel
