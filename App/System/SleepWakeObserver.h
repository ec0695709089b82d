#pragma once

#include <functional>
#include <vector>

#include "Foundation/Executor.h"
#include "Foundation/NotificationCenter.h"

namespace varnel {

/// Reports the machine going to sleep and waking: observes `willSleep` and `didWake` on the
/// workspace centre with the main executor as queue. A suspend delayed by the notification's
/// `SleepDelay` goes on once the sleep callback has returned.
class SleepWakeObserver {
public:
    SleepWakeObserver(NotificationCenter& center, std::function<void()> onWake, std::function<void()> onSleep,
                      Executor& main);
    ~SleepWakeObserver();
    SleepWakeObserver(const SleepWakeObserver&) = delete;
    SleepWakeObserver& operator=(const SleepWakeObserver&) = delete;

    /// Removes both observations; later calls do nothing.
    void stop();

private:
    NotificationCenter& center_;
    std::vector<NotificationToken> tokens_;
};

}  // namespace varnel
