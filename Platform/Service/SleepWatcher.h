#pragma once

#include <systemd/sd-bus.h>

#include <functional>

#include "Foundation/RunLoop.h"

namespace varnel {

/// Takes logind's `delay` inhibitor for sleep and calls `beforeSleep` on the loop's thread when
/// logind announces sleep (PrepareForSleep(true)). The system sleeps once the inhibitor is
/// released (`allowSleep`, or the end of the process), or after logind's InhibitDelayMaxSec (5 s
/// by default) whatever happens. Without a system bus or logind it does nothing, silently. Built
/// and used on the loop's thread.
class SleepWatcher {
public:
    SleepWatcher(RunLoop& loop, std::function<void()> beforeSleep);
    ~SleepWatcher();
    SleepWatcher(const SleepWatcher&) = delete;
    SleepWatcher& operator=(const SleepWatcher&) = delete;

    /// Whether the inhibitor is held and the announcement watched.
    bool active() const noexcept { return inhibitor_ >= 0 && watch_ != 0; }
    /// Releases the inhibitor: the sleep may go on.
    void allowSleep();

private:
    static int prepareForSleep(sd_bus_message* message, void* watcher, sd_bus_error* error);

    RunLoop& loop_;
    std::function<void()> beforeSleep_;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* match_ = nullptr;
    int inhibitor_ = -1;
    WatchID watch_ = 0;
};

}  // namespace varnel
