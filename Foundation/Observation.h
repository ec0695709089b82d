#pragma once

#include <cstddef>
#include <functional>
#include <utility>

#include "Foundation/ObservationRegistry.h"

namespace varnel {

/// An observation of the observed properties that a read function touched (the rules are in
/// ObservationRegistry.h). The handle owns the observation: destroying it, or assigning another
/// observation to it, cancels it. An empty handle observes nothing.
///
/// Example, a view that redraws when what it shows changes:
///
///     observation_ = Observation::rearming([this] { model_.cpuUsage.get(); model_.range.get(); },
///                                          [this] { scheduleRedraw(); });
class Observation {
public:
    Observation() noexcept = default;
    Observation(Observation&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
    Observation& operator=(Observation&& other) noexcept {
        if (this != &other) {
            cancel();
            node_ = std::exchange(other.node_, nullptr);
        }
        return *this;
    }
    ~Observation() { cancel(); }

    /// Runs `read()` now and registers every property it read. The first announced change of one
    /// of them calls `onChange()` once; the observation is then done.
    template <class Read>
    [[nodiscard]] static Observation once(Read&& read, std::function<void()> onChange) {
        Observation observation(std::move(onChange), nullptr, false);
        ObservationRegistry::current().track(*observation.node_, std::forward<Read>(read));
        return observation;
    }

    /// Runs `read()` now and registers every property it read. Each announced change of one of
    /// them calls `onChange()` once, then runs `read()` again and registers what it reads this
    /// time, until the handle is cancelled.
    [[nodiscard]] static Observation rearming(std::function<void()> read, std::function<void()> onChange);

    /// Stops the observation; its callback is not called any more (not even when it is queued).
    /// Safe from inside any callback, this observation's own included.
    void cancel() noexcept;

    /// True until the observation is cancelled or, for a one-shot observation, delivered.
    bool isActive() const noexcept { return node_ != nullptr && node_->active; }

    /// The number of properties the observation is registered with now.
    std::size_t trackedCount() const noexcept;

private:
    Observation(std::function<void()> onChange, std::function<void()> read, bool rearm);

    observation_detail::ObservationNode* node_ = nullptr;
};

}  // namespace varnel
