#include "Core/Network/NetworkTrafficMonitor.h"

#include <algorithm>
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
    template <typename Take>
    void deliver(Take&& take) {
        const std::lock_guard lock(mutex_);
        if (abandoned_) return;
        traffic_ = take();
        answered_ = true;
        changed_.notify_all();
    }
    /// On the queue: the refresh failed; the waiter gets no answer.
    void fail() {
        const std::lock_guard lock(mutex_);
        answered_ = true;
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
    std::unique_ptr<NetworkFlowSource> flows;
    bool isRunning = false;  // the source is open
    bool hasRead = false;    // a read of the connections succeeded since the source opened
    NetworkTrafficLedger ledger;
    // Connections whose holder was not found; not looked up again while they live.
    std::set<NetworkTrafficLedger::SourceID> unowned;
    // Connections of the last read that no flow stands for yet: their holders are looked up
    // after the answer.
    std::vector<SocketCounters> unattributed;
    // Scratch storage kept between refreshes.
    std::vector<SocketCounters> sockets;
    std::vector<NetworkTrafficLedger::SourceID> present;
    std::vector<std::uint64_t> inodes;
    std::vector<NetworkTrafficLedger::SourceID> ended;
    std::map<std::uint64_t, SocketOwner> owners;

    bool refresh();
    void attribute();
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
    std::ranges::sort(present);

    const auto isPresent = [this](NetworkTrafficLedger::SourceID id) {
        return std::ranges::binary_search(present, id);
    };
    ended.clear();
    for (const auto& [id, flow] : ledger.flows()) {
        if (!isPresent(id)) ended.push_back(id);
    }
    for (NetworkTrafficLedger::SourceID id : ended)
        ledger.close(id);
    std::erase_if(unowned, [&](NetworkTrafficLedger::SourceID id) { return !isPresent(id); });
    return true;
}

void NetworkTrafficMonitor::State::attribute() {
    const bool isFirstRead = !hasRead;
    hasRead = true;
    if (unattributed.empty()) return;
    inodes.clear();
    for (const SocketCounters& socket : unattributed)
        inodes.push_back(socket.inode);
    owners.clear();
    flows->findOwners(inodes, owners);
    for (const SocketCounters& socket : unattributed) {
        const auto owner = owners.find(socket.inode);
        if (owner == owners.end() || owner->second.pid < 1) {
            unowned.insert(socket.identity);
            continue;
        }
        ledger.update(socket.identity, owner->second.pid, owner->second.pid, owner->second.name,
                      socket.received, socket.sent, socket.isLoopback);
    }
    unattributed.clear();
    // What the connections open when watching began had moved by then is nobody's traffic of
    // any window: hand it out to no one. At the first read these are the ledger's only flows.
    if (isFirstRead) ledger.take();
}

void NetworkTrafficMonitor::State::stop() {
    if (isRunning) flows->close();
    isRunning = false;
    ledger.clear();
    unowned.clear();
    unattributed.clear();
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
    monitor->runOnQueue([&state] { state.isRunning = state.flows->open(); });
    if (!state.isRunning) return nullptr;
    return monitor;
}

std::optional<NetworkTrafficSource::TrafficByProcess> NetworkTrafficMonitor::query(Duration timeout) {
    auto answer = std::make_shared<Answer>();
    queue_->post([weak = std::weak_ptr<State>(state_), answer] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state || !state->isRunning) {
            answer->deliver([] { return TrafficByProcess{}; });
            return;
        }
        if (!state->refresh()) {
            answer->fail();
            return;
        }
        answer->deliver([&state] { return state->ledger.take(); });
        // The holders of new connections are looked up after the answer, so the sampling thread
        // never waits for the scan of every process's files; their bytes, counted from each
        // connection's start, go to the next answered query.
        state->attribute();
    });
    return answer->waitFor(std::max(timeout, Duration::zero()));
}

void NetworkTrafficMonitor::stop() {
    runOnQueue([this] { state_->stop(); });
}

}  // namespace varnel
