/*
 * A test executor that records jobs and timers under mutex_ and runs them only when the test calls
 * runUntilIdle or an advance method, on that thread; each job is popped under the lock and run
 * outside it. now_ moves only in advanceTo, one deadline at a time, and the jobs are drained after
 * each firing. drain sets closing_ and waits for busy_ to clear.
 */
#include "Foundation/ManualExecutor.h"

#include <algorithm>
#include <thread>

#include "Foundation/DueTimers.h"

namespace varnel {

namespace {

// Per thread, the executor whose work this thread is running now; isCurrent compares against it.
thread_local const ManualExecutor* runningExecutor = nullptr;

struct RunningScope {
    // Saves the outer value and restores it on exit, so a nested run of another executor does not
    // leave this one marked current.
    explicit RunningScope(const ManualExecutor* executor) noexcept : previous(runningExecutor) {
        runningExecutor = executor;
    }
    ~RunningScope() { runningExecutor = previous; }
    const ManualExecutor* previous;
};

}  // namespace

ManualExecutor::ManualExecutor(ContinuousInstant start) : now_(start) {}

ManualExecutor::~ManualExecutor() = default;

void ManualExecutor::post(Job job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

TimerID ManualExecutor::scheduleAt(ContinuousInstant deadline, Duration /*leeway*/, TimerCallback callback) {
    std::lock_guard lock(mutex_);
    const TimerID id = ++nextID_;
    timers_.push_back(Timer{id, deadline, std::move(callback)});
    return id;
}

bool ManualExecutor::cancelTimer(TimerID id) {
    TimerCallback callback;
    {
        std::lock_guard lock(mutex_);
        const auto found =
            std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
        if (found == timers_.end()) return false;
        callback = std::move(found->callback);
        timers_.erase(found);
    }
    // The callback runs outside the lock, so it may post or schedule on this executor; true tells
    // it the timer was cancelled, where firing passes false.
    callback(true);
    return true;
}

ContinuousInstant ManualExecutor::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool ManualExecutor::drain(Duration timeout) {
    // Waiting from inside one of its own jobs would never end, since busy_ stays set until that
    // job returns.
    if (isCurrent()) return false;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    return waitUntilIdle(timeout, [this] {
        std::lock_guard lock(mutex_);
        return !busy_;
    });
}

bool ManualExecutor::isCurrent() const { return runningExecutor == this; }

std::size_t ManualExecutor::runUntilIdle() {
    RunningScope scope(this);
    std::size_t count = 0;
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            // closing_ ends the loop even with jobs left; busy_ is cleared here, and that is what
            // drain waits for.
            if (closing_ || jobs_.empty()) {
                busy_ = false;
                return count;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
        }
        job();
        ++count;
    }
}

void ManualExecutor::fireDueTimers() {
    std::vector<TimerCallback> due;
    {
        std::lock_guard lock(mutex_);
        if (closing_) return;
        takeDueTimers(timers_, due, [&](const Timer& timer) { return timer.deadline <= now_; });
        busy_ = !due.empty();
    }
    RunningScope scope(this);
    for (auto& callback : due)
        callback(false);
}

void ManualExecutor::advanceTo(ContinuousInstant instant) {
    runUntilIdle();
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            std::optional<ContinuousInstant> earliest;
            // Timers are kept in the order added, so this scans them all; a timer scheduled by a
            // callback is seen on the next pass.
            for (const auto& timer : timers_) {
                if (!earliest || timer.deadline < *earliest) earliest = timer.deadline;
            }
            // Example: now 1000 s, timers at 1002 s and 1005 s, advanceTo(1003 s): the first pass
            // sets 1002 s and fires; the second finds 1005 s beyond the target and ends at 1003 s.
            if (closing_ || !earliest || *earliest > instant) {
                now_ = std::max(now_, instant);
                return;
            }
            // max keeps time from moving back when a timer was scheduled for an instant already
            // past; that timer then fires at once.
            now_ = std::max(now_, *earliest);
        }
        fireDueTimers();
        runUntilIdle();
    }
}

bool ManualExecutor::advanceToNextTimer() {
    const std::optional<ContinuousInstant> next = nextDeadline();
    if (!next) return false;
    advanceTo(*next);
    return true;
}

std::optional<ContinuousInstant> ManualExecutor::nextDeadline() const {
    std::lock_guard lock(mutex_);
    std::optional<ContinuousInstant> earliest;
    for (const auto& timer : timers_) {
        if (!earliest || timer.deadline < *earliest) earliest = timer.deadline;
    }
    return earliest;
}

std::size_t ManualExecutor::timerCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

std::size_t ManualExecutor::jobCount() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

}  // namespace varnel
