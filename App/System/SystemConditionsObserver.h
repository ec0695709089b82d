#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "Foundation/Executor.h"
#include "Foundation/SamplingConditions.h"
#include "Platform/Desktop/SystemCenters.h"
#include "Platform/Desktop/SystemEvents.h"

namespace varnel {

/// Turns screen lock, screen saver, display sleep, login-session changes, the low-power mode and
/// the battery warning level into one SamplingConditions value and reports each change.
///
/// Main thread only: every notification is observed with the main executor as its queue, so
/// every effect runs there. `onChange` runs only when one of the six values changed.
class SystemConditionsObserver {
public:
    /// The readings that are read on demand rather than carried by a notification.
    using Readers = SystemConditionReaders;

    /// Computes the first conditions and starts every observation; read `conditions()` at once.
    SystemConditionsObserver(SystemCenters centers, Readers readers,
                             std::function<void(const SamplingConditions&)> onChange, Executor& main);
    ~SystemConditionsObserver();
    SystemConditionsObserver(const SystemConditionsObserver&) = delete;
    SystemConditionsObserver& operator=(const SystemConditionsObserver&) = delete;

    const SamplingConditions& conditions() const noexcept { return conditions_; }
    bool isScreenSaverRunning() const noexcept { return isScreenSaverRunning_; }
    bool areScreensAsleep() const noexcept { return areScreensAsleep_; }

    /// Removes every observation; no effect runs afterwards. Later calls do nothing.
    void stop();

private:
    void observe(NotificationCenter& center, std::string_view name, std::function<void()> effect);
    void readBatteryWarning();

    SamplingConditions conditions_;
    std::function<void(const SamplingConditions&)> onChange_;
    std::vector<std::pair<NotificationCenter*, NotificationToken>> observers_;
    bool isScreenSaverRunning_ = false;
    bool areScreensAsleep_ = false;
    Readers readers_;
    Executor& main_;
};

}  // namespace varnel
