#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Foundation/Executor.h"

class QObject;
class QSocketNotifier;

namespace varnel {

/// The main executor of the application: its jobs and timers run on the thread of the Qt event loop
/// (the thread that creates it, which must own the QCoreApplication).
///
/// Jobs posted from any thread are queued and run together, in the order they were posted, when an
/// eventfd of the executor's own wakes the event loop (one write for a batch, with no Qt event
/// queued on the way); a job posted while a batch runs waits for the next one, so work is never
/// run inline. Timers live on one absolute timerfd on CLOCK_BOOTTIME (the continuous clock: it
/// counts sleep, so a deadline is kept across a suspend), armed at the earliest deadline; the
/// leeway only lets wake-ups coalesce. Due timers are resolved in the order they were added.
class QtMainExecutor final : public Executor {
public:
    QtMainExecutor();
    ~QtMainExecutor() override;
    QtMainExecutor(const QtMainExecutor&) = delete;
    QtMainExecutor& operator=(const QtMainExecutor&) = delete;

    void post(Job job) override;
    TimerID scheduleAt(ContinuousInstant deadline, Duration leeway, TimerCallback callback) override;
    bool cancelTimer(TimerID id) override;
    ContinuousInstant now() const override;
    bool drain(Duration timeout) override;
    /// True on the thread of the event loop: everything there is main-thread work.
    bool isCurrent() const override;

private:
    struct Timer {
        TimerID id;
        ContinuousInstant deadline;
        TimerCallback callback;
    };
    void runJobs();
    void fireTimers();
    void armLocked();

    std::unique_ptr<QObject> context_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QSocketNotifier> jobsNotifier_;
    int timerFD_ = -1;
    int jobsFD_ = -1;
    std::thread::id thread_;
    mutable std::mutex mutex_;
    std::deque<Job> jobs_;
    bool jobsWakeSent_ = false;
    std::vector<Timer> timers_;
    TimerID nextID_ = 1;
    std::atomic<bool> draining_{false};
    std::atomic<bool> running_{false};
};

}  // namespace varnel
