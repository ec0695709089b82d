#pragma once

#include <atomic>

namespace varnel {

/// A flag through which a change notifier tells a reader that something changed. Shared between
/// the notifier's thread, which raises it, and the reader on the sampling thread, which takes it
/// at its next read. It starts raised, so an owner's first read does its full work.
class ChangeFlag {
public:
    /// Marks a change (from any thread).
    void raise() noexcept { raised_.store(true, std::memory_order_release); }

    /// Whether a change was marked since the last take, clearing the mark in the same atomic step,
    /// so a change that arrives between the test and the clear is never lost.
    bool take() noexcept { return raised_.exchange(false, std::memory_order_acq_rel); }

    /// Whether a change is marked, without clearing it.
    bool isRaised() const noexcept { return raised_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> raised_{true};
};

}  // namespace varnel
