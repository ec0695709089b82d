#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "App/System/SystemCenters.h"
#include "Foundation/Executor.h"
#include "Foundation/SamplingConditions.h"

namespace varnel {

/// The system's battery warning level.
enum class BatteryWarningLevel { none = 1, early = 2, final = 3 };

/// What the login session says of itself; a missing value counts as "not locked" and "active".
struct SessionState {
    std::optional<bool> isScreenLocked;
    std::optional<bool> isOnConsole;
    friend bool operator==(const SessionState&, const SessionState&) = default;
};

/// Turns screen lock, screen saver, display sleep, login-session changes, the low-power mode and
/// the battery warning level into one SamplingConditions value and reports each change.
///
/// Main thread only: every notification is observed with the main executor as its queue, so
/// every effect runs there. `onChange` runs only when one of the six values changed.
class SystemConditionsObserver {
public:
    /// The readings that are read on demand rather than carried by a notification.
    struct Readers {
        std::function<bool()> isLowPowerMode = [] { return false; };
        std::function<BatteryWarningLevel()> batteryWarning = [] { return BatteryWarningLevel::none; };
        std::function<SessionState()> session = [] { return SessionState{}; };
        /// Whether the main display sleeps now. Linux gives no such source: always false there.
        std::function<bool()> areScreensAsleep = [] { return false; };
    };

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
