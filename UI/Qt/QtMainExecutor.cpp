#include "UI/Qt/QtMainExecutor.h"

#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Foundation/Diagnostics.h"
#include "Foundation/DueTimers.h"

namespace varnel {

QtMainExecutor::QtMainExecutor()
    : context_(std::make_unique<QObject>()), thread_(std::this_thread::get_id()) {
    timerFD_ = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFD_ < 0) {
        Diagnostics::standardError().error(std::string("cannot create the main executor's timer: ") +
                                           std::strerror(errno));
        std::abort();  // nothing can be scheduled without it
    }
    notifier_ = std::make_unique<QSocketNotifier>(timerFD_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, context_.get(), [this] { fireTimers(); });
    jobsFD_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (jobsFD_ < 0) {
        Diagnostics::standardError().error(std::string("cannot create the main executor's wake: ") +
                                           std::strerror(errno));
        std::abort();  // no job could ever run
    }
    jobsNotifier_ = std::make_unique<QSocketNotifier>(jobsFD_, QSocketNotifier::Read);
    QObject::connect(jobsNotifier_.get(), &QSocketNotifier::activated, context_.get(), [this] { runJobs(); });
}

QtMainExecutor::~QtMainExecutor() {
    notifier_.reset();
    jobsNotifier_.reset();  // jobs not yet run are dropped
    context_.reset();
    ::close(timerFD_);
    ::close(jobsFD_);
}

void QtMainExecutor::post(Job job) {
    if (draining_.load()) return;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (jobsWakeSent_) return;
        jobsWakeSent_ = true;
    }
    // Written after the lock is let go: the write wakes the main thread, which takes the lock at
    // once to run the jobs, and would otherwise have to sleep again until this thread let it go.
    // Until the batch is taken, jobsWakeSent_ keeps other posts from writing again.
    const std::uint64_t one = 1;
    while (::write(jobsFD_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void QtMainExecutor::runJobs() {
    // Quieted before the batch is taken: a post after the taking writes again and is seen.
    std::uint64_t writes = 0;
    while (::read(jobsFD_, &writes, sizeof writes) < 0 && errno == EINTR) {
    }
    std::deque<Job> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(jobs_);
        jobsWakeSent_ = false;
    }
    running_ = true;
    for (Job& job : taken) {
        if (draining_.load()) break;
        job();
    }
    running_ = false;
}

TimerID QtMainExecutor::scheduleAt(ContinuousInstant deadline, Duration, TimerCallback callback) {
    std::lock_guard lock(mutex_);
    const TimerID id = nextID_++;
    if (draining_.load()) return id;  // never resolves, like the work of a drained executor
    timers_.push_back(Timer{id, deadline, std::move(callback)});
    armLocked();
    return id;
}

bool QtMainExecutor::cancelTimer(TimerID id) {
    TimerCallback callback;
    {
        std::lock_guard lock(mutex_);
        auto found =
            std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
        if (found == timers_.end()) return false;
        callback = std::move(found->callback);
        timers_.erase(found);
        armLocked();
    }
    callback(true);
    return true;
}

void QtMainExecutor::armLocked() {
    itimerspec spec{};
    if (!timers_.empty()) {
        ContinuousInstant earliest = timers_.front().deadline;
        for (const Timer& timer : timers_)
            earliest = std::min(earliest, timer.deadline);
        // An absolute expiry of 0 would disarm the timer: a deadline at or before boot fires at 1 ns.
        const std::int64_t ns = std::max<std::int64_t>(earliest.time_since_epoch().count(), 1);
        spec.it_value.tv_sec = ns / 1'000'000'000;
        spec.it_value.tv_nsec = ns % 1'000'000'000;
    }
    ::timerfd_settime(timerFD_, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void QtMainExecutor::fireTimers() {
    std::uint64_t expirations = 0;
    while (::read(timerFD_, &expirations, sizeof expirations) < 0 && errno == EINTR) {
    }
    std::vector<TimerCallback> due;
    {
        std::lock_guard lock(mutex_);
        if (draining_.load()) return;
        const ContinuousInstant at = now();
        takeDueTimers(timers_, due, [at](const Timer& timer) { return timer.deadline <= at; });
        armLocked();
    }
    running_ = true;
    for (TimerCallback& callback : due)
        callback(false);
    running_ = false;
}

ContinuousInstant QtMainExecutor::now() const { return ContinuousClock::now(); }

bool QtMainExecutor::drain(Duration timeout) {
    if (isCurrent()) return false;
    draining_ = true;
    return waitUntilIdle(timeout, [this] { return !running_.load(); });
}

bool QtMainExecutor::isCurrent() const { return std::this_thread::get_id() == thread_; }

}  // namespace varnel
