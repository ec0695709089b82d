#pragma once

#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "Foundation/Cancellation.h"
#include "Foundation/Executor.h"
#include "Foundation/RecycledBlocks.h"

namespace varnel {

template <typename T = void>
class Task;

namespace detail {

/// What a spawned task shares with its TaskHandle.
struct SpawnState {
    CancellationSource source;
    std::atomic<bool> finished{false};
};

/// A spawn state with a fresh (never cancelled) source and its task unfinished. States whose
/// task ended without being cancelled are kept per thread and handed out again, source and all:
/// a task's token is only ever read by the task's own frames, which are gone by then.
std::shared_ptr<SpawnState> makeSpawnState();

/// The job that resumes a suspended coroutine; small enough to be stored without allocating.
inline Job resumption(std::coroutine_handle<> handle) {
    return [handle] { handle.resume(); };
}

/// What every task coroutine carries: the executor it runs on, the token its owner cancels it
/// with, and the coroutine waiting for it.
struct TaskPromiseBase {
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }

        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept {
            TaskPromiseBase& promise = handle.promise();
            if (promise.continuation) {
                // Returning to the awaiter is a return from a call when both run on the same
                // executor; otherwise the awaiter's executor resumes it.
                if (promise.continuationExecutor == promise.executor) return promise.continuation;
                promise.continuationExecutor->post(resumption(promise.continuation));
                return std::noop_coroutine();  // the frame may already be gone: touch nothing
            }
            // A spawned task owns its own frame.
            std::shared_ptr<SpawnState> state = std::move(promise.spawned);
            handle.destroy();
            if (state) state->finished.store(true, std::memory_order_release);
            return std::noop_coroutine();
        }

        void await_resume() const noexcept {}
    };

    /// Frames come from the thread's recycled blocks: a steady pass makes and frees the same
    /// frames every time, and the heap is not asked again.
    static void* operator new(std::size_t size) { return recycledBlocks::allocate(size); }
    static void operator delete(void* frame, std::size_t size) noexcept {
        recycledBlocks::deallocate(frame, size);
    }

    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    /// Tasks report failures as values; an escaping exception is a programming error.
    void unhandled_exception() const noexcept { std::terminate(); }

    Executor* executor = nullptr;
    CancellationToken token;
    std::coroutine_handle<> continuation;
    Executor* continuationExecutor = nullptr;
    std::shared_ptr<SpawnState> spawned;
};

template <typename T>
struct TaskPromise : TaskPromiseBase {
    Task<T> get_return_object() noexcept;
    template <typename U>
    void return_value(U&& value) {
        result.emplace(std::forward<U>(value));
    }
    T take() { return std::move(*result); }
    std::optional<T> result;
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() const noexcept {}
    void take() const noexcept {}
};

template <typename Promise>
TaskPromiseBase& taskPromise(std::coroutine_handle<Promise> handle) noexcept {
    static_assert(std::is_base_of_v<TaskPromiseBase, Promise>, "only a Task coroutine can await this");
    return handle.promise();
}

}  // namespace detail

/// A lazy coroutine producing a T: nothing runs until it is awaited (`co_await std::move(task)`,
/// once) or spawned (see TaskHandle.h).
///
/// Rules for task coroutines:
/// - A coroutine lambda captures nothing: pass what it needs as parameters (captures die with the
///   lambda object while the coroutine still runs).
/// - A task runs on an executor: a spawned task on the one it was spawned on, an awaited task on
///   its awaiter's (until it moves with `resumeOn`). Awaiting a task starts it at once on that
///   executor, as a call would, and its end returns to the awaiter the same way when both are on
///   the same executor. Every other resumption (a timer, a cancellation, a move to another
///   executor, an end on another executor) is posted as a job, never run inline.
/// - An awaited task shares its awaiter's cancellation; a spawned task is cancelled by the one
///   TaskHandle that owns it.
/// - A task must not let an exception escape (the program terminates).
template <typename T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;

    Task() noexcept = default;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task() {
        if (handle_) handle_.destroy();
    }

    /// Whether this holds a coroutine not yet handed to an awaiter or spawned.
    explicit operator bool() const noexcept { return static_cast<bool>(handle_); }

    /// The awaiter of `co_await std::move(task)`; the task object must outlive the expression.
    struct Awaiter {
        std::coroutine_handle<promise_type> child;

        bool await_ready() const noexcept { return false; }

        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> parent) noexcept {
            detail::TaskPromiseBase& outer = detail::taskPromise(parent);
            promise_type& inner = child.promise();
            inner.executor = outer.executor;
            inner.token = outer.token;
            inner.continuation = parent;
            inner.continuationExecutor = outer.executor;
            return child;
        }

        T await_resume() { return child.promise().take(); }
    };

    Awaiter operator co_await() && noexcept { return Awaiter{handle_}; }

    /// Gives up ownership of the coroutine frame (used by spawn).
    std::coroutine_handle<promise_type> release() noexcept { return std::exchange(handle_, {}); }

private:
    friend promise_type;
    explicit Task(std::coroutine_handle<promise_type> handle) noexcept : handle_(handle) {}

    std::coroutine_handle<promise_type> handle_;
};

namespace detail {

template <typename T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}

inline Task<void> TaskPromise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

/// Reads the awaiting task's cancellation token without suspending.
struct TokenRead {
    bool await_ready() const noexcept { return false; }
    template <typename Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) noexcept {
        token = taskPromise(handle).token;
        return false;
    }
    CancellationToken await_resume() noexcept { return std::move(token); }
    CancellationToken token;
};

/// Reads the awaiting task's executor without suspending.
struct ExecutorRead {
    bool await_ready() const noexcept { return false; }
    template <typename Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) noexcept {
        executor = taskPromise(handle).executor;
        return false;
    }
    Executor& await_resume() const noexcept { return *executor; }
    Executor* executor = nullptr;
};

}  // namespace detail

/// `co_await cancellationToken()`: the token of the calling task (whether its owner cancelled it).
inline detail::TokenRead cancellationToken() noexcept { return {}; }

/// `co_await currentExecutor()`: the executor the calling task runs on.
inline detail::ExecutorRead currentExecutor() noexcept { return {}; }

}  // namespace varnel
