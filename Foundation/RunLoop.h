#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Foundation/Executor.h"

namespace varnel {

/// Identifies a descriptor watch of one run loop; ids start at 1 and are never reused by that loop.
using WatchID = std::uint64_t;

/// An executor whose jobs and timers run on the thread that calls `run()`: the main run loop of
/// headless programs and tests, and the engine of every serial queue.
///
/// Between cycles the thread sleeps in one epoll on two descriptors: an eventfd that other threads
/// write when they hand work over, and one absolute one-shot timerfd on CLOCK_BOOTTIME armed at the
/// earliest timer deadline (timerfds have no slack, so the leeway only decides whether the timer
/// must be re-armed, see TimerArming). Both are edge-triggered, so a wake reads neither of them:
/// epoll reports each hand-over and each expiry once, and a wake costs only the wait itself.
///
/// A cycle takes, under one mutex held only for list updates, every queued job and every timer
/// that is due; it then resolves the due timers in the order they were added, runs the taken jobs
/// in the order they were posted, runs the handlers of the watched descriptors that the last wait
/// found readable, and starts the next cycle. A job posted from the loop's own
/// thread needs no wake-up (the next cycle takes it); a resumption posted by a timer callback runs
/// in a later cycle than the one that resolved the timer.
class RunLoop final : public Executor {
public:
    /// Counters of the loop's work, for tests and benchmarks. Monotonic; read from any thread.
    struct Statistics {
        std::uint64_t wakes = 0;     ///< returns from the epoll wait
        std::uint64_t arms = 0;      ///< successful armings of the kernel timer
        std::uint64_t triggers = 0;  ///< eventfd writes made to wake the loop
    };

    /// Creates the epoll, eventfd and timerfd; failing to create them ends the program with a
    /// diagnostic (nothing can run without them).
    RunLoop();
    ~RunLoop() override;
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    /// Runs cycles on the calling thread until `stop()`; one thread at a time. May be called
    /// again after it returned.
    void run();

    /// Makes `run()` return before its next cycle. Any thread; a stop requested while `run()` is
    /// not running makes the next `run()` return at once.
    void stop();

    void post(Job job) override;
    TimerID scheduleAt(ContinuousInstant deadline, Duration leeway, TimerCallback callback) override;
    bool cancelTimer(TimerID id) override;
    ContinuousInstant now() const override;
    /// Once draining, the loop still wakes for posted work but takes nothing and no longer arms
    /// its kernel timer (due timers are never taken, so arming for them would only spin).
    bool drain(Duration timeout) override;
    bool isCurrent() const override;

    /// Calls `onReadable` on the loop's thread whenever `fd` is readable (level-triggered: a
    /// handler that leaves data unread is called again at a later cycle). The descriptor stays the
    /// caller's and must stay open until `unwatch` has returned. Returns the watch's id, or 0 when
    /// the descriptor cannot be watched. Once the loop drains, no handler runs any more.
    WatchID watchReadable(int fd, std::move_only_function<void()> onReadable);

    /// As watchReadable, for an exceptional condition (POLLPRI) instead: a kernel file that
    /// reports changes so, such as a mount table, calls `onChange` once per change.
    WatchID watchPriority(int fd, std::move_only_function<void()> onChange);

    /// Ends the watch `id`: once this returns, its handler is not running (a call in progress on
    /// the loop's thread is waited for, unless `unwatch` is called from that thread) and never
    /// runs again. Returns false when there is no such watch.
    bool unwatch(WatchID id);

    Statistics statistics() const noexcept;

private:
    struct Timer {
        TimerID id;
        std::uint64_t deadline;  // ns of CLOCK_BOOTTIME
        std::uint64_t leeway;    // ns
        TimerCallback callback;
    };

    struct Watch {
        WatchID id;
        int fd;
        std::shared_ptr<std::move_only_function<void()>> onReadable;
    };

    WatchID addWatch(int fd, std::uint32_t events, std::move_only_function<void()> handler);
    void wake();
    void wait(int timeoutMilliseconds, bool& armed);
    void runWatch(WatchID id);

    int epoll_ = -1;
    int eventFD_ = -1;
    int timerFD_ = -1;

    mutable std::mutex mutex_;
    // Guarded by mutex_.
    std::vector<Job> jobs_;
    std::vector<Timer> timers_;
    TimerID nextID_ = 0;
    bool closing_ = false;
    bool busy_ = false;
    bool stopRequested_ = false;
    std::vector<Watch> watches_;
    WatchID nextWatchID_ = 0;
    WatchID runningWatch_ = 0;  // the watch whose handler runs now, 0 for none
    std::condition_variable watchDone_;

    // Used on the loop's thread only: the watches the last wait found readable.
    std::vector<WatchID> ready_;

    std::atomic<std::uint64_t> wakes_{0};
    std::atomic<std::uint64_t> arms_{0};
    std::atomic<std::uint64_t> triggers_{0};
};

}  // namespace varnel
