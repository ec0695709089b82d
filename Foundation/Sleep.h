#pragma once

#include <coroutine>
#include <expected>
#include <optional>

#include "Foundation/Task.h"

namespace varnel {

namespace detail {

/// Waits on a timer of the awaiting task's executor; the timer callback posts the resumption.
class TimerWait {
public:
    TimerWait(ContinuousInstant deadline, Duration leeway) noexcept : deadline_(deadline), leeway_(leeway) {}
    TimerWait(const TimerWait&) = delete;
    TimerWait& operator=(const TimerWait&) = delete;

    bool await_ready() const noexcept { return false; }

protected:
    // Adds the timer; the task resumes on `executor` when it resolves.
    void start(std::coroutine_handle<> handle, Executor& executor) {
        handle_ = handle;
        executor_ = &executor;
        id_ = executor.scheduleAt(deadline_, leeway_, [this](bool cancelled) { resolve(cancelled); });
    }

    struct CancelTimer {
        Executor* executor;
        TimerID id;
        void operator()() const noexcept { executor->cancelTimer(id); }
    };

    ContinuousInstant deadline_;
    Duration leeway_;
    std::coroutine_handle<> handle_;
    Executor* executor_ = nullptr;
    TimerID id_ = 0;
    // Written by the resolving thread before it posts the resumption, read after the resumption.
    bool cancelled_ = false;

private:
    void resolve(bool cancelled) {
        cancelled_ = cancelled;
        // The task may resume (and this awaiter end) as soon as this is posted: touch nothing after.
        executor_->post(resumption(handle_));
    }
};

/// `sleepUntil`'s awaiter.
class CancellableSleep : private TimerWait {
public:
    using TimerWait::await_ready;
    using TimerWait::TimerWait;

    template <typename Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) {
        TaskPromiseBase& promise = taskPromise(handle);
        if (promise.token.stop_requested()) {
            cancelled_ = true;  // fails at once and adds no timer
            return false;
        }
        start(handle, *promise.executor);
        // Runs at once when cancellation came in the meantime; either way cancelTimer and the
        // firing timer race under the executor's lock, and only one resolves the callback.
        onCancel_.emplace(promise.token, CancelTimer{executor_, id_});
        return true;
    }

    std::expected<void, Cancelled> await_resume() noexcept {
        onCancel_.reset();  // waits for a cancelling thread still inside CancelTimer
        if (cancelled_) return std::unexpected(Cancelled{});
        return {};
    }

private:
    std::optional<CancellationCallback<CancelTimer>> onCancel_;
};

/// `sleepUncancellable`'s awaiter.
class UncancellableSleep : private TimerWait {
public:
    using TimerWait::await_ready;

    explicit UncancellableSleep(ContinuousInstant deadline) noexcept
        : TimerWait(deadline, Duration::zero()) {}

    template <typename Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
        start(handle, *taskPromise(handle).executor);
    }

    void await_resume() const noexcept {}
};

}  // namespace detail

/// `co_await sleepUntil(deadline, leeway)`: suspends the calling task on a timer of its executor
/// until the executor's clock reaches `deadline` (waking within `leeway` after it; a negative
/// leeway counts as 0; a deadline in the past resumes at the executor's next turn). Returns
/// normally then, or `Cancelled` as soon as the task is cancelled (at once, adding no timer, when it
/// already is). The task always resumes on its own executor, through a posted job.
[[nodiscard]] inline detail::CancellableSleep sleepUntil(ContinuousInstant deadline,
                                                         Duration leeway) noexcept {
    return detail::CancellableSleep(deadline, leeway);
}

/// `co_await sleepUncancellable(deadline)`: like `sleepUntil` with leeway 0, but cancellation of
/// the task does not end it early; it always returns at or after `deadline`. For short waits that
/// must complete, such as a settle between two reads.
[[nodiscard]] inline detail::UncancellableSleep sleepUncancellable(ContinuousInstant deadline) noexcept {
    return detail::UncancellableSleep(deadline);
}

}  // namespace varnel
