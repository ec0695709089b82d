#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "Foundation/Executor.h"

namespace varnel {

/// A virtual-time executor for tests: nothing runs until the test says so, and time moves only
/// when the test advances it, so settles, cadences and idle releases of any length run at once.
///
/// Posting, scheduling and cancelling are safe from any thread. Work runs on the thread that calls
/// `runUntilIdle()` or `advance…()`; one thread at a time, never from inside one of this
/// executor's own jobs. Timers fire exactly at their deadline: the leeway is ignored.
class ManualExecutor final : public Executor {
public:
    /// Virtual time starts at `start` (by default 1000 s after boot, so instants a little before
    /// now are still valid).
    explicit ManualExecutor(ContinuousInstant start = ContinuousInstant(std::chrono::seconds(1000)));
    ~ManualExecutor() override;

    void post(Job job) override;
    TimerID scheduleAt(ContinuousInstant deadline, Duration leeway, TimerCallback callback) override;
    bool cancelTimer(TimerID id) override;
    ContinuousInstant now() const override;
    /// Never waits on virtual time: only a run in progress on another thread is waited for, in
    /// real time. Afterwards runs and advances run nothing (time still moves).
    bool drain(Duration timeout) override;
    bool isCurrent() const override;

    /// Runs queued jobs, and the jobs they post, until none is left; time does not move.
    /// Returns the number of jobs run.
    std::size_t runUntilIdle();

    /// Moves virtual time forward to `instant`, one timer deadline at a time: runs the queued
    /// jobs; then, while a timer is due by `instant`, sets the time to the earliest due deadline,
    /// fires every timer due by then in the order they were added, and runs the jobs again.
    /// Ends at `instant` (time never moves back) with no job queued.
    void advanceTo(ContinuousInstant instant);

    /// `advanceTo(now() + duration)`.
    void advance(Duration duration) { advanceTo(now() + duration); }

    /// Advances to the earliest timer's deadline as `advanceTo` does; false when there is no timer.
    bool advanceToNextTimer();

    /// The earliest deadline among the timers, absent when there is none.
    std::optional<ContinuousInstant> nextDeadline() const;

    /// The number of timers that have neither fired nor been cancelled.
    std::size_t timerCount() const;

    /// The number of jobs queued and not yet run.
    std::size_t jobCount() const;

private:
    struct Timer {
        TimerID id;
        ContinuousInstant deadline;
        TimerCallback callback;
    };

    // Fires every timer due at the current time, in the order added.
    void fireDueTimers();

    mutable std::mutex mutex_;
    // Guarded by mutex_.
    ContinuousInstant now_;
    std::deque<Job> jobs_;
    std::vector<Timer> timers_;
    TimerID nextID_ = 0;
    bool closing_ = false;
    bool busy_ = false;
};

}  // namespace varnel
