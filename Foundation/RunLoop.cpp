#include "Foundation/RunLoop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "Foundation/Diagnostics.h"
#include "Foundation/DueTimers.h"
#include "Foundation/TimerArming.h"

namespace varnel {

namespace {

// The loop the calling thread is running, if any: posts from it need no wake-up.
thread_local const RunLoop* runningLoop = nullptr;

constexpr std::uint64_t maxTimerValue = (std::uint64_t{1} << 63) - 1;
// The fallback wait when arming fails is at most one hour.
constexpr std::int64_t maxFallbackMilliseconds = 3'600'000;

[[noreturn]] void fatal(const char* what) {
    Diagnostics::standardError().error(std::string("run loop: ") + what + " failed: " + std::strerror(errno));
    std::abort();
}

std::uint64_t nanosecondsNow() noexcept {
    return static_cast<std::uint64_t>(ContinuousClock::now().time_since_epoch().count());
}

timespec timespecOf(std::uint64_t nanoseconds) noexcept {
    return timespec{static_cast<time_t>(nanoseconds / 1'000'000'000),
                    static_cast<long>(nanoseconds % 1'000'000'000)};
}

// The epoll marks of the loop's own descriptors; watch ids count up from 1 and never reach them.
constexpr std::uint64_t eventMark = UINT64_MAX;
constexpr std::uint64_t timerMark = UINT64_MAX - 1;

struct RunningScope {
    explicit RunningScope(const RunLoop* loop) noexcept : previous(runningLoop) { runningLoop = loop; }
    ~RunningScope() { runningLoop = previous; }
    const RunLoop* previous;
};

}  // namespace

RunLoop::RunLoop() {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) fatal("epoll_create1");
    eventFD_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (eventFD_ < 0) fatal("eventfd");
    timerFD_ = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFD_ < 0) fatal("timerfd_create");
    for (const auto& [fd, mark] : {std::pair{eventFD_, eventMark}, std::pair{timerFD_, timerMark}}) {
        // Edge-triggered: every write to the eventfd and every expiry of the timerfd is reported
        // once, so a wake needs no read to quiet them. The eventfd's counter then only grows, by
        // one a wake: it would take 2^64 wakes to saturate it.
        epoll_event event{};
        event.events = EPOLLIN | EPOLLET;
        event.data.u64 = mark;
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) fatal("epoll_ctl");
    }
}

RunLoop::~RunLoop() {
    close(timerFD_);
    close(eventFD_);
    close(epoll_);
}

void RunLoop::run() {
    RunningScope scope(this);
    // Kept between cycles: whether the kernel timer is armed and with which (D, L).
    bool armed = false;
    std::uint64_t armedDeadline = 0;
    std::uint64_t armedLeeway = 0;
    // Reused from cycle to cycle so a steady loop does not reallocate them.
    std::vector<Job> taken;
    std::vector<TimerCallback> due;

    for (;;) {
        const std::uint64_t now = nanosecondsNow();
        bool closing = false;
        {
            std::lock_guard lock(mutex_);
            if (stopRequested_) {
                stopRequested_ = false;
                break;
            }
            closing = closing_;
            if (!closing) {
                taken.swap(jobs_);
                takeDueTimers(timers_, due, [&](const Timer& timer) { return timer.deadline <= now; });
                busy_ = !taken.empty() || !due.empty() || !ready_.empty();
            } else {
                ready_.clear();
            }
        }

        if (!taken.empty() || !due.empty() || !ready_.empty()) {
            for (auto& callback : due)
                callback(false);
            due.clear();
            for (auto& job : taken)
                job();
            taken.clear();
            for (const WatchID id : ready_)
                runWatch(id);
            ready_.clear();
            std::lock_guard lock(mutex_);
            busy_ = false;
            continue;
        }

        TimerArming arming;
        if (!closing) {
            std::lock_guard lock(mutex_);
            for (const auto& timer : timers_)
                arming.include(timer.deadline, timer.leeway);
        }

        int timeout = -1;
        if (arming.hasTimers()) {
            if (!armed || armedDeadline != arming.deadline() || armedLeeway != arming.leeway()) {
                // A zero it_value would disarm; the earliest real deadline is after boot anyway.
                const std::uint64_t value = std::clamp<std::uint64_t>(arming.deadline(), 1, maxTimerValue);
                itimerspec spec{};
                spec.it_value = timespecOf(value);
                if (timerfd_settime(timerFD_, TFD_TIMER_ABSTIME, &spec, nullptr) == 0) {
                    armed = true;
                    armedDeadline = arming.deadline();
                    armedLeeway = arming.leeway();
                    arms_.fetch_add(1, std::memory_order_relaxed);
                } else {
                    // Fall back to a bounded relative wait and try arming again next cycle.
                    armed = false;
                    const std::uint64_t remaining = arming.deadline() > now ? arming.deadline() - now : 0;
                    const std::uint64_t milliseconds = (remaining + 999'999) / 1'000'000;
                    timeout = static_cast<int>(std::min<std::uint64_t>(
                        milliseconds, static_cast<std::uint64_t>(maxFallbackMilliseconds)));
                }
            }
        } else if (armed) {
            const itimerspec disarm{};
            timerfd_settime(timerFD_, 0, &disarm, nullptr);  // a failure only costs one early wake
            armed = false;
        }

        wait(timeout, armed);
    }
}

void RunLoop::wait(int timeoutMilliseconds, bool& armed) {
    epoll_event events[16];
    // EINTR is a wake like any other; watches not reported now stay ready for the next wait.
    const int count = epoll_wait(epoll_, events, 16, timeoutMilliseconds);
    wakes_.fetch_add(1, std::memory_order_relaxed);
    // The loop's own descriptors are edge-triggered and never read: a write or an expiry after
    // the wait returned is reported by the next wait. epoll leaves out a timer edge that a later
    // re-arming made stale (re-arming clears the expiry), so a reported timer is the armed one.
    for (int i = 0; i < count; ++i) {
        const std::uint64_t mark = events[i].data.u64;
        if (mark == eventMark) continue;
        if (mark == timerMark) {
            armed = false;  // the one-shot timer is spent
        } else {
            ready_.push_back(mark);
        }
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    if (!isCurrent()) wake();
}

void RunLoop::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    if (!isCurrent()) wake();
}

TimerID RunLoop::scheduleAt(ContinuousInstant deadline, Duration leeway, TimerCallback callback) {
    const std::uint64_t now = nanosecondsNow();
    const std::int64_t requested = deadline.time_since_epoch().count();
    // A deadline at or before now is due at the next cycle.
    const std::uint64_t ticks = requested > 0 ? std::max(static_cast<std::uint64_t>(requested), now) : now;
    const std::uint64_t slack = leeway.count() > 0 ? static_cast<std::uint64_t>(leeway.count()) : 0;
    TimerID id = 0;
    {
        std::lock_guard lock(mutex_);
        id = ++nextID_;
        timers_.push_back(Timer{id, ticks, slack, std::move(callback)});
    }
    if (!isCurrent()) wake();
    return id;
}

bool RunLoop::cancelTimer(TimerID id) {
    TimerCallback callback;
    {
        std::lock_guard lock(mutex_);
        const auto found =
            std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
        if (found != timers_.end()) {
            callback = std::move(found->callback);
            timers_.erase(found);
        }
    }
    // Wake the loop in both cases so that it re-arms for the timers that remain.
    if (!isCurrent()) wake();
    if (!callback) return false;
    callback(true);
    return true;
}

ContinuousInstant RunLoop::now() const { return ContinuousClock::now(); }

bool RunLoop::drain(Duration timeout) {
    if (isCurrent()) return false;  // it would wait for its own cycle
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        // A readable descriptor would keep the level-triggered epoll ready and the loop spinning.
        for (const auto& watch : watches_)
            epoll_ctl(epoll_, EPOLL_CTL_DEL, watch.fd, nullptr);
    }
    wake();  // let a loop waiting on an armed timer drop it
    return waitUntilIdle(timeout, [this] {
        std::lock_guard lock(mutex_);
        return !busy_;
    });
}

bool RunLoop::isCurrent() const { return runningLoop == this; }

WatchID RunLoop::watchReadable(int fd, std::move_only_function<void()> onReadable) {
    return addWatch(fd, EPOLLIN, std::move(onReadable));
}

WatchID RunLoop::watchPriority(int fd, std::move_only_function<void()> onChange) {
    return addWatch(fd, EPOLLPRI, std::move(onChange));
}

WatchID RunLoop::addWatch(int fd, std::uint32_t events, std::move_only_function<void()> onReadable) {
    std::lock_guard lock(mutex_);
    if (closing_) return 0;
    const WatchID id = nextWatchID_ + 1;
    epoll_event event{};
    event.events = events;
    event.data.u64 = id;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) return 0;
    nextWatchID_ = id;
    watches_.push_back(
        Watch{id, fd, std::make_shared<std::move_only_function<void()>>(std::move(onReadable))});
    return id;
}

bool RunLoop::unwatch(WatchID id) {
    std::unique_lock lock(mutex_);
    const auto found =
        std::find_if(watches_.begin(), watches_.end(), [id](const Watch& w) { return w.id == id; });
    if (found == watches_.end()) return false;
    if (!closing_) epoll_ctl(epoll_, EPOLL_CTL_DEL, found->fd, nullptr);
    watches_.erase(found);
    // A readiness already reported for it finds no watch in runWatch and is skipped.
    if (!isCurrent()) watchDone_.wait(lock, [this, id] { return runningWatch_ != id; });
    return true;
}

void RunLoop::runWatch(WatchID id) {
    std::shared_ptr<std::move_only_function<void()>> handler;
    {
        std::lock_guard lock(mutex_);
        const auto found =
            std::find_if(watches_.begin(), watches_.end(), [id](const Watch& w) { return w.id == id; });
        if (found == watches_.end()) return;
        handler = found->onReadable;
        runningWatch_ = id;
    }
    (*handler)();
    {
        std::lock_guard lock(mutex_);
        runningWatch_ = 0;
    }
    watchDone_.notify_all();
}

RunLoop::Statistics RunLoop::statistics() const noexcept {
    return Statistics{wakes_.load(std::memory_order_relaxed), arms_.load(std::memory_order_relaxed),
                      triggers_.load(std::memory_order_relaxed)};
}

void RunLoop::wake() {
    const std::uint64_t one = 1;
    // A failed write is ignored: the counter saturating means a wake-up is pending anyway.
    [[maybe_unused]] const ssize_t written = write(eventFD_, &one, sizeof one);
    triggers_.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace varnel
