#pragma once

#include <sys/types.h>

#include <string>
#include <thread>

#include "Foundation/RunLoop.h"

namespace varnel {

/// An executor with a thread of its own: a RunLoop served by one dedicated thread.
class SerialQueue : public Executor {
public:
    /// Starts the thread, named `name` (Linux keeps the first 15 bytes: use a short form) and, when
    /// `niceness` is not 0, with that nice value added to the process's (never a real-time or idle
    /// policy). Returns once the thread runs, so `isCurrent()` and `threadID()` hold from then on.
    explicit SerialQueue(const std::string& name, int niceness = 0);

    /// Stops the thread after its current cycle and joins it; work not yet taken is dropped.
    /// Must not be called on the queue's own thread.
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(Job job) override { loop_.post(std::move(job)); }
    TimerID scheduleAt(ContinuousInstant deadline, Duration leeway, TimerCallback callback) override {
        return loop_.scheduleAt(deadline, leeway, std::move(callback));
    }
    bool cancelTimer(TimerID id) override { return loop_.cancelTimer(id); }
    ContinuousInstant now() const override { return loop_.now(); }
    bool drain(Duration timeout) override { return loop_.drain(timeout); }
    bool isCurrent() const override { return loop_.isCurrent(); }

    /// See RunLoop::watchReadable: `onReadable` runs on the queue's thread.
    WatchID watchReadable(int fd, std::move_only_function<void()> onReadable) {
        return loop_.watchReadable(fd, std::move(onReadable));
    }
    /// See RunLoop::watchPriority: `onChange` runs on the queue's thread.
    WatchID watchPriority(int fd, std::move_only_function<void()> onChange) {
        return loop_.watchPriority(fd, std::move(onChange));
    }
    /// See RunLoop::unwatch.
    bool unwatch(WatchID id) { return loop_.unwatch(id); }

    /// The kernel thread id of the queue's thread (as in /proc/self/task/<tid>).
    pid_t threadID() const noexcept { return threadID_; }

    RunLoop::Statistics statistics() const noexcept { return loop_.statistics(); }

private:
    RunLoop loop_;
    pid_t threadID_ = 0;
    std::thread thread_;
};

}  // namespace varnel
