/*
 * Runs all of the monitor's work on its serial queue. `make` opens the flow source there. `query`
 * posts a refresh that holds `State` only weakly, waits for it with a deadline, then takes the
 * ledger through a synchronous job. `stop` closes the source and empties the ledger. `State` owns
 * the source, the ledger and scratch vectors reused between refreshes, and only jobs on the queue
 * touch it. `Signal` is the handshake that carries the result from a job back to the waiting
 * thread.
 */
#include "Core/NetworkTrafficMonitor.h"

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

/// A one-time signal a thread can wait for, with or without a deadline (on the steady clock).
class Signal {
public:
    /// Notifies under the lock: a waiter may destroy the signal as soon as it sees it raised.
    void raise(bool succeeded) {
        const std::lock_guard lock(mutex_);
        raised_ = true;
        succeeded_ = succeeded;
        changed_.notify_all();
    }
    /// Whether it was raised within `timeout`, and with success.
    bool waitFor(Duration timeout) {
        std::unique_lock lock(mutex_);
        // `wait_for` gives the predicate's value, so a timeout reads as false whatever
        // `succeeded_` holds.
        return changed_.wait_for(lock, timeout, [this] { return raised_; }) && succeeded_;
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return raised_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
    bool succeeded_ = false;
};

}  // namespace

struct NetworkTrafficMonitor::State {
    std::unique_ptr<NetworkFlowSource> flows;
    bool isRunning = false;  // the source is open
    NetworkTrafficLedger ledger;
    // Connections whose holder was not found; not looked up again while they live.
    std::set<NetworkTrafficLedger::SourceID> unowned;
    // Scratch storage kept between refreshes.
    std::vector<SocketCounters> sockets;
    std::vector<NetworkTrafficLedger::SourceID> present;
    std::vector<std::uint64_t> newInodes;
    std::vector<NetworkTrafficLedger::SourceID> ended;
    std::map<std::uint64_t, SocketOwner> owners;

    bool refresh();
    void stop();
};

bool NetworkTrafficMonitor::State::refresh() {
    // A failed read changes nothing in the ledger, and `query` treats it as not answered.
    if (!flows->readSockets(sockets)) return false;

    present.clear();
    newInodes.clear();
    for (const SocketCounters& socket : sockets) {
        present.push_back(socket.identity);
        const auto flow = ledger.flows().find(socket.identity);
        if (flow != ledger.flows().end()) {
            // A known flow keeps the source PID, PID and name it was first given; only its
            // counters and loopback flag are passed anew.
            ledger.update(socket.identity, flow->second.sourcePID, flow->second.pid, flow->second.name,
                          socket.received, socket.sent, socket.isLoopback);
        } else if (socket.inode != 0 && !unowned.contains(socket.identity)) {
            newInodes.push_back(socket.inode);
        }
    }
    // Sorted so `isPresent` below can binary-search it.
    std::ranges::sort(present);

    owners.clear();
    // The owner scan runs only when a new connection appeared.
    if (!newInodes.empty()) flows->findOwners(newInodes, owners);
    for (const SocketCounters& socket : sockets) {
        if (socket.inode == 0 || ledger.flows().contains(socket.identity) ||
            unowned.contains(socket.identity)) {
            continue;
        }
        const auto owner = owners.find(socket.inode);
        // An owner with PID 0 or below counts as not found.
        if (owner == owners.end() || owner->second.pid < 1) {
            unowned.insert(socket.identity);
            continue;
        }
        // A newly attributed flow gets its owner's PID as both the source PID and the PID.
        ledger.update(socket.identity, owner->second.pid, owner->second.pid, owner->second.name,
                      socket.received, socket.sent, socket.isLoopback);
    }

    const auto isPresent = [this](NetworkTrafficLedger::SourceID id) {
        return std::ranges::binary_search(present, id);
    };
    ended.clear();
    for (const auto& [id, flow] : ledger.flows()) {
        if (!isPresent(id)) ended.push_back(id);
    }
    // The ended ids are gathered first, so `ledger.flows()` is not being iterated while `close`
    // changes the ledger.
    for (NetworkTrafficLedger::SourceID id : ended)
        ledger.close(id);
    // Drops ids that are gone, so a later connection with the same identity gets looked up again.
    std::erase_if(unowned, [&](NetworkTrafficLedger::SourceID id) { return !isPresent(id); });
    return true;
}

void NetworkTrafficMonitor::State::stop() {
    // The flag keeps a second `stop` from closing the source twice.
    if (isRunning) flows->close();
    isRunning = false;
    ledger.clear();
    unowned.clear();
}

NetworkTrafficMonitor::NetworkTrafficMonitor()
    : state_(std::make_shared<State>()),
      queue_(std::make_unique<SerialQueue>(std::string(threadName), niceness)) {}

NetworkTrafficMonitor::~NetworkTrafficMonitor() {
    // Joins the queue's thread; work it had not taken yet is dropped.
    queue_.reset();
    // The queue is already joined here, so no job can use the source while it is closed.
    if (state_->isRunning) state_->flows->close();
}

template <typename Job>
void NetworkTrafficMonitor::runOnQueue(Job&& job) {
    Signal done;
    // Capturing by reference holds because `done.wait()` blocks until the job has run. `raise`
    // notifies under the lock, so `done` may be destroyed as soon as `wait` returns.
    queue_->post([&job, &done] {
        job();
        done.raise(true);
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
    // Shared with the refresh job, which outlives this call when it comes late.
    auto answered = std::make_shared<Signal>();
    // A stopped or destroyed monitor answers success at once. That is why queries after `stop`
    // return an empty ledger without waiting.
    queue_->post([weak = std::weak_ptr<State>(state_), answered] {
        const std::shared_ptr<State> state = weak.lock();
        answered->raise(!state || !state->isRunning || state->refresh());
    });
    // A negative timeout is clamped to zero, which only checks whether the refresh has already
    // finished.
    if (!answered->waitFor(std::max(timeout, Duration::zero()))) return std::nullopt;
    TrafficByProcess traffic;
    // Taking the ledger on the queue orders it after the refresh and keeps it apart from any late
    // one.
    runOnQueue([this, &traffic] { traffic = state_->ledger.take(); });
    return traffic;
}

void NetworkTrafficMonitor::stop() {
    runOnQueue([this] { state_->stop(); });
}

}  // namespace varnel
