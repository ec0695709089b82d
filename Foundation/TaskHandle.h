#pragma once

#include <memory>

#include "Foundation/RecycledBlocks.h"
#include "Foundation/Task.h"

namespace varnel {

/// The one owner of a spawned task. Cancelling (or destroying, or assigning over) the handle
/// cancels the task; the task keeps running until it notices (at its next cancellable wait or
/// check) and then frees itself. Not thread-safe itself; `cancel` may race with the task freely.
class [[nodiscard]] TaskHandle {
public:
    TaskHandle() noexcept = default;
    TaskHandle(TaskHandle&&) noexcept = default;
    TaskHandle& operator=(TaskHandle&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~TaskHandle() { release(); }

    /// Requests cancellation of the task; later calls do nothing. No effect on an empty handle.
    void cancel() noexcept {
        if (state_) state_->source.request_stop();
    }

    /// Whether the task has ended (its frame is freed). An empty handle counts as finished.
    bool isFinished() const noexcept { return !state_ || state_->finished.load(std::memory_order_acquire); }

    /// Whether `cancel` was called.
    bool isCancelled() const noexcept { return state_ && state_->source.stop_requested(); }

    /// Whether the handle owns a task.
    explicit operator bool() const noexcept { return static_cast<bool>(state_); }

private:
    friend TaskHandle spawn(Executor& executor, Task<void> task);

    /// Lets go of the task, cancelling it when it still runs. A finished task's cancellation
    /// source is left unused, so its shared state can serve the next spawn.
    void release() noexcept {
        if (!isFinished()) cancel();
        state_.reset();
    }

    explicit TaskHandle(std::shared_ptr<detail::SpawnState> state) noexcept : state_(std::move(state)) {}

    std::shared_ptr<detail::SpawnState> state_;
};

/// Starts `task` on `executor` (its first step is posted, never run inline) with a new
/// cancellation source, and returns the handle that owns it. If the executor is drained or
/// destroyed before the task ends, the task is never resumed again.
inline TaskHandle spawn(Executor& executor, Task<void> task) {
    std::shared_ptr<detail::SpawnState> state = detail::makeSpawnState();
    const auto handle = task.release();
    detail::TaskPromiseBase& promise = handle.promise();
    promise.executor = &executor;
    promise.token = state->source.get_token();
    promise.spawned = state;
    executor.post(detail::resumption(handle));
    return TaskHandle(std::move(state));
}

}  // namespace varnel
