#pragma once

#include <cstdint>
#include <functional>

#include "Foundation/Clock.h"

namespace varnel {

/// A unit of work handed to an executor. Callables of up to three pointers are stored without
/// allocating.
using Job = std::move_only_function<void()>;

/// Identifies a timer of one executor; ids start at 1 and are never reused by that executor.
using TimerID = std::uint64_t;

/// Resolves a timer: called exactly once with `cancelled` false when the deadline has come, or
/// with `cancelled` true when `cancelTimer` removed the timer first. It is called on the thread
/// that resolved the timer (the executor's own thread when it fires, the cancelling thread when
/// cancelled), with no executor lock held. It must only hand work over (typically `post` the
/// waiter's continuation) and return: it never runs the waiter's continuation inline.
using TimerCallback = std::move_only_function<void(bool cancelled)>;

/// A serial execution context with deadline timers on the continuous clock.
///
/// Every implementation runs its jobs one at a time, in the order they were posted, on the thread
/// that serves it; work is never run inside `post`. All members are safe to call from any thread
/// unless stated otherwise. Work still queued when an executor is drained or destroyed is dropped
/// unrun: coroutines waiting on it are never resumed (their frames stay allocated).
class Executor {
public:
    virtual ~Executor() = default;

    /// Queues `job` to run after every job posted before it. Never blocks beyond a short lock and
    /// never runs the job inline, also when called from the executor's own thread.
    virtual void post(Job job) = 0;

    /// Adds a timer that resolves `callback` once `now()` ≥ `deadline`, within `leeway` after it
    /// (a negative leeway counts as 0; the leeway only lets the wake-up coalesce with others).
    /// A deadline at or before now resolves at the executor's next turn. Returns the timer's id.
    virtual TimerID scheduleAt(ContinuousInstant deadline, Duration leeway, TimerCallback callback) = 0;

    /// Removes the timer `id` and resolves its callback with `cancelled` true before returning;
    /// returns true then. Returns false and does nothing when the timer has already resolved
    /// (fired or cancelled) or never existed. Of concurrent cancels and the firing, exactly one
    /// resolves the callback.
    virtual bool cancelTimer(TimerID id) = 0;

    /// The executor's current instant of the continuous clock (virtual on a manual executor).
    virtual ContinuousInstant now() const = 0;

    /// Stops the executor from taking any further jobs or timers, for good, and waits (polling
    /// every 1 ms) for the work it is running at this moment to finish, at most `timeout`.
    /// Returns true when it was or went idle in time, false when the timeout passed first.
    /// Must not be called from the executor's own thread (it returns false at once there).
    virtual bool drain(Duration timeout) = 0;

    /// Whether the calling thread is running this executor's work right now (the isolation check).
    virtual bool isCurrent() const = 0;

protected:
    /// The wait of drain(): polls `isIdle` every 1 ms on the real continuous clock until it
    /// answers true (returns true) or `timeout` has passed (returns false).
    static bool waitUntilIdle(Duration timeout, const std::function<bool()>& isIdle);
};

}  // namespace varnel
