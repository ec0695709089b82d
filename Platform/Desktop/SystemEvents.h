#pragma once

#include <functional>
#include <optional>

namespace varnel {

/// The system's battery warning level.
enum class BatteryWarningLevel { none = 1, early = 2, final = 3 };

/// What the login session says of itself; a missing value counts as "not locked" and "active".
struct SessionState {
    std::optional<bool> isScreenLocked;
    std::optional<bool> isOnConsole;
    friend bool operator==(const SessionState&, const SessionState&) = default;
};

/// The readings of the system's conditions that are read on demand rather than carried by a
/// notification.
struct SystemConditionReaders {
    std::function<bool()> isLowPowerMode = [] { return false; };
    std::function<BatteryWarningLevel()> batteryWarning = [] { return BatteryWarningLevel::none; };
    std::function<SessionState()> session = [] { return SessionState{}; };
    /// Whether the main display sleeps now. Linux gives no such source: always false there.
    std::function<bool()> areScreensAsleep = [] { return false; };
};

/// The system's events (screen lock, screen saver, session, sleep and wake, power state) posted
/// into the desktop's centres while it exists, and the readings behind them. Main thread.
class SystemEvents {
public:
    virtual ~SystemEvents() = default;

    /// Readers over the latest values; they stay valid after the events are gone.
    virtual SystemConditionReaders readers() const = 0;
};

}  // namespace varnel
