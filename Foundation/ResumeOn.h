#pragma once

#include <coroutine>

#include "Foundation/Task.h"

namespace varnel {

namespace detail {

struct ResumeOnAwaiter {
    Executor& target;

    bool await_ready() const noexcept { return false; }

    template <typename Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
        taskPromise(handle).executor = &target;
        target.post(resumption(handle));  // may resume at once on another thread: touch nothing after
    }

    void await_resume() const noexcept {}
};

}  // namespace detail

/// `co_await resumeOn(executor)`: continues the calling task as a job on `executor`, which becomes
/// the task's executor (its sleeps use its timers; tasks it awaits run on it). Always suspends,
/// also when the task already runs there, so queued jobs run first. An awaiter on another
/// executor is resumed on its own executor when the task ends.
[[nodiscard]] inline detail::ResumeOnAwaiter resumeOn(Executor& executor) noexcept {
    return detail::ResumeOnAwaiter{executor};
}

}  // namespace varnel
