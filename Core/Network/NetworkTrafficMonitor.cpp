#include "Core/Network/NetworkTrafficMonitor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/SerialQueue.h"

namespace varnel {

namespace {

/// A one-time signal a thread can wait for.
class Signal {
public:
    /// Notifies under the lock: the waiter may destroy the signal as soon as it sees it raised.
    void raise() {
        const std::lock_guard lock(mutex_);
        raised_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return raised_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

}  // namespace

/// The hand-over of one query's answer from the queue to the waiting sampling thread. Shared by
/// both: a refresh that comes late outlives the query that asked for it.
class NetworkTrafficMonitor::Answer {
public:
    /// On the queue: unless the waiter gave up, runs `take` (the ledger's take) and hands its
    /// result over. Deciding under the lock means the ledger is taken exactly when the bytes reach
    /// the waiter; after a give-up they stay in the ledger for the next answered query.
    /// The waiter is told after the lock is let go, so that it does not wake only to wait for the
    /// lock; the answer is shared, so it outlives a waiter that gave up meanwhile.
    template <typename Take>
    void deliver(Take&& take) {
        {
            const std::lock_guard lock(mutex_);
            if (abandoned_) return;
            traffic_ = take();
            answered_ = true;
        }
        changed_.notify_all();
    }
    /// On the queue: the refresh failed; the waiter gets no answer.
    void fail() {
        {
            const std::lock_guard lock(mutex_);
            answered_ = true;
        }
        changed_.notify_all();
    }
    /// The answer within `timeout`, or nullopt (and the query is given up).
    std::optional<TrafficByProcess> waitFor(Duration timeout) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [this] { return answered_; })) {
            abandoned_ = true;
            return std::nullopt;
        }
        return std::move(traffic_);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool answered_ = false;
    bool abandoned_ = false;
    std::optional<TrafficByProcess> traffic_;
};

struct NetworkTrafficMonitor::State {
    /// Held by every job on the queue, and tried by a query that takes a read ahead.
    std::mutex mutex;
    /// When the last read ahead ended, until its bytes are taken or a refresh of a query runs.
    std::optional<ContinuousInstant> refreshedAhead;
    /// Reads ahead are scheduled (set by readAhead, cleared when they end or the source stops).
    std::atomic<bool> readingAhead{false};
    std::unique_ptr<NetworkFlowSource> flows;
    bool isRunning = false;  // the source is open
    bool hasRead = false;    // a read of the connections succeeded since the source opened
    NetworkTrafficLedger ledger;
    // Connections whose holder was not found; not looked up again while they live.
    std::set<NetworkTrafficLedger::SourceID> unowned;
    // Connections of the last read that no flow stands for yet: their holders are looked up
    // before the answer.
    std::vector<SocketCounters> unattributed;
    // Connections whose holder lookup was cut by the answer's deadline, with their counters at
    // that read: bytes up to them are nobody's when the holder is found later.
    std::vector<SocketCounters> pending;
    std::vector<SocketCounters> stillPending;
    // Connections that ended with their final counters, from the last read; those not yet known
    // to the ledger are tried again once the new connections' holders were looked up.
    std::vector<SocketCounters> ends;
    // Scratch storage kept between refreshes.
    std::vector<SocketCounters> sockets;
    std::vector<NetworkTrafficLedger::SourceID> present;
    std::vector<std::uint64_t> inodes;
    std::vector<NetworkTrafficLedger::SourceID> ended;
    std::map<std::uint64_t, SocketOwner> owners;

    bool refresh();
    void attribute(ContinuousInstant deadline);
    void stop();
};

bool NetworkTrafficMonitor::State::refresh() {
    if (!flows->readSockets(sockets)) return false;

    present.clear();
    unattributed.clear();
    for (const SocketCounters& socket : sockets) {
        present.push_back(socket.identity);
        const auto flow = ledger.flows().find(socket.identity);
        if (flow != ledger.flows().end()) {
            ledger.update(socket.identity, flow->second.sourcePID, flow->second.pid, flow->second.name,
                          socket.received, socket.sent, socket.isLoopback);
        } else if (socket.inode != 0 && !unowned.contains(socket.identity)) {
            unattributed.push_back(socket);
        }
    }
    // Final counters of connections that ended (some may still be in this read): their last
    // bytes go to their holder.
    flows->readEnded(ends);
    for (const SocketCounters& end : ends)
        ledger.finish(end.identity, end.received, end.sent);
    std::ranges::sort(present);

    const auto isPresent = [this](NetworkTrafficLedger::SourceID id) {
        return std::ranges::binary_search(present, id);
    };
    ended.clear();
    for (const auto& [id, flow] : ledger.flows()) {
        if (!isPresent(id)) ended.push_back(id);
    }
    ledger.expireEnded();
    for (NetworkTrafficLedger::SourceID id : ended)
        ledger.close(id);
    std::erase_if(unowned, [&](NetworkTrafficLedger::SourceID id) { return !isPresent(id); });
    return true;
}

void NetworkTrafficMonitor::State::attribute(ContinuousInstant deadline) {
    const bool isFirstRead = !hasRead;
    hasRead = true;
    stillPending.clear();
    if (!unattributed.empty()) {
        inodes.clear();
        for (const SocketCounters& socket : unattributed)
            inodes.push_back(socket.inode);
        owners.clear();
        const bool complete = flows->findOwners(inodes, owners, deadline);
        const auto byIdentity = [](const SocketCounters& a, const SocketCounters& b) {
            return a.identity < b.identity;
        };
        for (const SocketCounters& socket : unattributed) {
            const auto owner = owners.find(socket.inode);
            if (owner != owners.end() && owner->second.pid >= 1) {
                ledger.update(socket.identity, owner->second.pid, owner->second.pid, owner->second.name,
                              socket.received, socket.sent, socket.isLoopback);
                // Found after a window whose answer could not name it: what it had moved by the
                // end of that window stays in that window's unattributed part.
                const auto earlier = std::ranges::lower_bound(pending, socket, byIdentity);
                if (earlier != pending.end() && earlier->identity == socket.identity)
                    ledger.handOut(socket.identity, earlier->received, earlier->sent);
            } else if (complete) {
                unowned.insert(socket.identity);
            } else {
                stillPending.push_back(socket);
            }
        }
        std::ranges::sort(stillPending, byIdentity);
    }
    std::swap(pending, stillPending);
    unattributed.clear();
    // A connection that appeared in this read and ended by its end: counted now that its holder
    // may be known (finish ignores the others and those already counted).
    for (const SocketCounters& end : ends)
        ledger.finish(end.identity, end.received, end.sent);
    ends.clear();
    // What the connections open when watching began had moved by then is nobody's traffic of
    // any window: hand it out to no one. At the first read these are the ledger's only flows.
    if (isFirstRead) ledger.take();
}

void NetworkTrafficMonitor::State::stop() {
    if (isRunning) flows->close();
    isRunning = false;
    refreshedAhead.reset();
    readingAhead = false;
    ledger.clear();
    unowned.clear();
    unattributed.clear();
    pending.clear();
    hasRead = false;
}

NetworkTrafficMonitor::NetworkTrafficMonitor()
    : state_(std::make_shared<State>()),
      queue_(std::make_unique<SerialQueue>(std::string(threadName), niceness)) {}

NetworkTrafficMonitor::~NetworkTrafficMonitor() {
    // Joins the queue's thread; work it had not taken yet is dropped.
    queue_.reset();
    if (state_->isRunning) state_->flows->close();
}

template <typename Job>
void NetworkTrafficMonitor::runOnQueue(Job&& job) {
    Signal done;
    queue_->post([&job, &done] {
        job();
        done.raise();
    });
    done.wait();
}

std::unique_ptr<NetworkTrafficMonitor> NetworkTrafficMonitor::make(std::unique_ptr<NetworkFlowSource> flows) {
    if (!flows) return nullptr;
    std::unique_ptr<NetworkTrafficMonitor> monitor(new NetworkTrafficMonitor());
    State& state = *monitor->state_;
    state.flows = std::move(flows);
    monitor->runOnQueue([&state] {
        const std::lock_guard lock(state.mutex);
        state.isRunning = state.flows->open();
    });
    if (!state.isRunning) return nullptr;
    return monitor;
}

std::optional<NetworkTrafficSource::TrafficByProcess> NetworkTrafficMonitor::query(Duration timeout) {
    {
        const std::unique_lock lock(state_->mutex, std::try_to_lock);
        if (lock.owns_lock() && state_->isRunning && state_->refreshedAhead &&
            ContinuousClock::now() - *state_->refreshedAhead <= freshFor_) {
            state_->refreshedAhead.reset();
            return state_->ledger.take();
        }
    }
    auto answer = std::make_shared<Answer>();
    timeout = std::max(timeout, Duration::zero());
    // The holder lookup stops early enough to leave the rest of the timeout for the answer.
    const ContinuousInstant lookupDeadline = ContinuousClock::now() + timeout * 3 / 4;
    queue_->post([weak = std::weak_ptr<State>(state_), answer, lookupDeadline] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state) {
            answer->deliver([] { return TrafficByProcess{}; });
            return;
        }
        const std::lock_guard lock(state->mutex);
        if (!state->isRunning) {
            answer->deliver([] { return TrafficByProcess{}; });
            return;
        }
        state->refreshedAhead.reset();
        if (!state->refresh()) {
            answer->fail();
            return;
        }
        // The holders of new connections are looked up before the answer, so their bytes go to
        // the window in which they were counted.
        state->attribute(lookupDeadline);
        answer->deliver([&state] { return state->ledger.take(); });
    });
    return answer->waitFor(timeout);
}

/// One read ahead, on the queue: refreshes and schedules the next one, unless the previous one
/// was not taken (nothing asks for them any more) or the source stopped.
struct NetworkTrafficMonitor::AheadRead {
    std::weak_ptr<State> state;
    SerialQueue* queue;  // outlives its timers: destroying it drops them
    ContinuousInstant at;
    Duration every;
    Duration timeout;

    void operator()(bool cancelled) {
        const std::shared_ptr<State> held = state.lock();
        if (cancelled || !held) return;
        const std::lock_guard lock(held->mutex);
        if (!held->isRunning || held->refreshedAhead) {
            held->refreshedAhead.reset();
            held->readingAhead = false;
            return;
        }
        if (held->refresh()) {
            held->attribute(ContinuousClock::now() + timeout * 3 / 4);
            held->refreshedAhead = ContinuousClock::now();
        }
        AheadRead next = *this;
        next.at += every;
        queue->scheduleAt(next.at, Duration::zero(), next);
    }
};

void NetworkTrafficMonitor::readAhead(ContinuousInstant first, Duration every, Duration timeout) {
    if (every <= Duration::zero() || state_->readingAhead.exchange(true)) return;
    queue_->scheduleAt(first, Duration::zero(),
                       AheadRead{state_, queue_.get(), first, every, std::max(timeout, Duration::zero())});
}

bool NetworkTrafficMonitor::readsAhead() const { return state_->readingAhead.load(); }

std::optional<ContinuousInstant> NetworkTrafficMonitor::readAheadEnded() const {
    const std::lock_guard lock(state_->mutex);
    return state_->refreshedAhead;
}

void NetworkTrafficMonitor::stop() {
    runOnQueue([this] {
        const std::lock_guard lock(state_->mutex);
        state_->stop();
    });
}

}  // namespace varnel
