/*
 * Tracks each flow's cumulative counters against handed-out marks, so take() emits only the bytes
 * moved since the previous take. update() and updateCounts() move the counters, handOut() raises
 * the marks without emitting anything, and close() and finish() move leftover bytes into closed_,
 * which take() drains together with every open flow's difference. Ended flows sit in ended_, then
 * endedBefore_, across two expireEnded() calls, so late final counters can still be matched before
 * they are forgotten.
 */
#include "Core/Network/NetworkTrafficLedger.h"

#include <algorithm>
#include <utility>

namespace varnel {

void NetworkTrafficLedger::update(SourceID source, std::int32_t sourcePID, std::int32_t pid,
                                  std::string_view name, std::uint64_t received, std::uint64_t sent,
                                  bool isLoopback) {
    // A report without a usable process id cannot start or re-attribute a flow; it can only move
    // the counters of one already known.
    if (sourcePID < 1) {
        updateCounts(source, received, sent);
        return;
    }
    const auto found = flows_.find(source);
    // A different sourcePID under the same source means the handle now stands for another
    // process's flow, so it falls through to a restart.
    if (found != flows_.end() && found->second.sourcePID == sourcePID) {
        Flow& flow = found->second;
        flow.received = received;
        flow.sent = sent;
        // A counter that went backwards pulls the mark down with it: mark 500, new counter 200
        // gives mark 200, so the next take hands out only bytes above 200.
        flow.takenReceived = std::min(flow.takenReceived, received);
        flow.takenSent = std::min(flow.takenSent, sent);
        flow.isLoopback = flow.isLoopback || isLoopback;
        return;
    }
    Flow flow;
    flow.sourcePID = sourcePID;
    flow.pid = pid;
    flow.name = name;
    flow.received = received;
    flow.sent = sent;
    flow.isLoopback = isLoopback;
    // insert_or_assign replaces any earlier flow wholesale, which is where its bytes not yet
    // handed out are dropped.
    flows_.insert_or_assign(source, std::move(flow));
}

void NetworkTrafficLedger::updateCounts(SourceID source, std::uint64_t received, std::uint64_t sent) {
    const auto found = flows_.find(source);
    if (found == flows_.end()) return;
    Flow& flow = found->second;
    flow.received = received;
    flow.sent = sent;
    flow.takenReceived = std::min(flow.takenReceived, received);
    flow.takenSent = std::min(flow.takenSent, sent);
}

void NetworkTrafficLedger::handOut(SourceID source, std::uint64_t received, std::uint64_t sent) {
    const auto found = flows_.find(source);
    if (found == flows_.end()) return;
    Flow& flow = found->second;
    // min caps the mark at the counter, max keeps it from falling: counter 1000 and mark 300,
    // handOut(1500) gives 1000; handOut(200) leaves it at 300.
    flow.takenReceived = std::max(flow.takenReceived, std::min(received, flow.received));
    flow.takenSent = std::max(flow.takenSent, std::min(sent, flow.sent));
}

void NetworkTrafficLedger::close(SourceID source) {
    const auto found = flows_.find(source);
    if (found == flows_.end()) return;
    const Flow& flow = found->second;
    // Cannot wrap below zero: every path that sets a mark keeps it at or under its counter.
    const std::uint64_t received = flow.received - flow.takenReceived;
    const std::uint64_t sent = flow.sent - flow.takenSent;
    if (!flow.isLoopback && (received != 0 || sent != 0)) add(closed_, flow, received, sent);
    ended_.insert_or_assign(source, std::move(found->second));
    flows_.erase(found);
}

void NetworkTrafficLedger::finish(SourceID source, std::uint64_t received, std::uint64_t sent) {
    if (flows_.contains(source)) {
        updateCounts(source, received, sent);
        close(source);
        return;
    }
    for (std::map<SourceID, Flow>* ended : {&ended_, &endedBefore_}) {
        const auto found = ended->find(source);
        if (found == ended->end()) continue;
        Flow& flow = found->second;
        // Last counters 800, final 1000: 200 more go to the closed list, and raising flow.received
        // to 1000 makes a repeated finish(1000) add nothing.
        const std::uint64_t moreReceived = received > flow.received ? received - flow.received : 0;
        const std::uint64_t moreSent = sent > flow.sent ? sent - flow.sent : 0;
        flow.received = std::max(flow.received, received);
        flow.sent = std::max(flow.sent, sent);
        if (!flow.isLoopback && (moreReceived != 0 || moreSent != 0))
            add(closed_, flow, moreReceived, moreSent);
        return;
    }
}

void NetworkTrafficLedger::expireEnded() {
    // The older generation is discarded, so a flow closed now survives this call and is gone after
    // the next.
    std::swap(endedBefore_, ended_);
    ended_.clear();
}

NetworkTrafficLedger::TrafficByProcess NetworkTrafficLedger::take() {
    // closed_ is left empty, so the bytes of ended flows are handed out only once.
    TrafficByProcess result = std::exchange(closed_, {});
    for (auto& [source, flow] : flows_) {
        const std::uint64_t received = flow.received - flow.takenReceived;
        const std::uint64_t sent = flow.sent - flow.takenSent;
        // Marks advance for loopback and idle flows as well, so bytes skipped here are never
        // emitted by a later take.
        flow.takenReceived = flow.received;
        flow.takenSent = flow.sent;
        if (flow.isLoopback || (received == 0 && sent == 0)) continue;
        add(result, flow, received, sent);
    }
    return result;
}

void NetworkTrafficLedger::clear() noexcept {
    flows_.clear();
    closed_.clear();
    ended_.clear();
    endedBefore_.clear();
}

void NetworkTrafficLedger::add(TrafficByProcess& traffic, const Flow& flow, std::uint64_t received,
                               std::uint64_t sent) {
    // Bytes of every flow of one pid are summed into one entry; in take() the closed flows are
    // added first, so their name wins over an open flow's.
    auto [entry, inserted] = traffic.try_emplace(flow.pid);
    if (inserted) entry->second.name = flow.name;
    entry->second.received += received;
    entry->second.sent += sent;
}

}  // namespace varnel
