/*
 * Builds and tears down Observation handles around a heap-allocated node that
 * ObservationRegistry::current() tracks and releases. The handle holds the raw node pointer, and
 * `cancel` hands that pointer back to the registry.
 */
#include "Foundation/Observation.h"

namespace varnel {

Observation::Observation(std::function<void()> onChange, std::function<void()> read, bool rearm)
    : node_(new observation_detail::ObservationNode) {
    node_->onChange = std::move(onChange);
    node_->read = std::move(read);
    node_->rearming = rearm;
}

Observation Observation::rearming(std::function<void()> read, std::function<void()> onChange) {
    Observation observation(std::move(onChange), std::move(read), true);
    ObservationRegistry::current().track(*observation.node_, observation.node_->read);
    return observation;
}

// Exchanging with null first leaves the handle empty, so a second cancel or the destructor passes
// null.
void Observation::cancel() noexcept { ObservationRegistry::current().release(std::exchange(node_, nullptr)); }

std::size_t Observation::trackedCount() const noexcept {
    // Counts the node's links by following `nodeNext` from `links`; an empty handle counts 0.
    std::size_t count = 0;
    if (node_ != nullptr)
        for (auto* link = node_->links; link != nullptr; link = link->nodeNext)
            ++count;
    return count;
}

}  // namespace varnel
