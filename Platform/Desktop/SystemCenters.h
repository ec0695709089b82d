#pragma once

#include <string_view>

#include "Foundation/NotificationCenter.h"

namespace varnel {

/// The three notification centres the application listens on, in this order: the workspace's
/// (screens, session, sleep and wake), the distributed one (screen lock, screen saver, power
/// sources) and the process's own (power state). The application makes them and keeps them for
/// its whole life; the system-event sources post into them and the observers listen there.
struct SystemCenters {
    NotificationCenter& workspace;
    NotificationCenter& distributed;
    NotificationCenter& process;
};

/// Names of the notifications the system-event sources post, and on which centre.
namespace SystemNotification {
// workspace
inline constexpr std::string_view screensDidSleep = "screensDidSleep";
inline constexpr std::string_view screensDidWake = "screensDidWake";
inline constexpr std::string_view sessionDidResignActive = "sessionDidResignActive";
inline constexpr std::string_view sessionDidBecomeActive = "sessionDidBecomeActive";
/// Posted before the machine suspends. It may carry a `SleepDelay` under `sleepDelayKey`: the
/// suspend waits until every copy of the notification is gone, that is until every observer's
/// block has run.
inline constexpr std::string_view willSleep = "willSleep";
inline constexpr std::string_view didWake = "didWake";
inline constexpr std::string_view sleepDelayKey = "sleepDelay";
// distributed
inline constexpr std::string_view screenIsLocked = "screenIsLocked";
inline constexpr std::string_view screenIsUnlocked = "screenIsUnlocked";
inline constexpr std::string_view screenSaverDidStart = "screenSaverDidStart";
inline constexpr std::string_view screenSaverDidStop = "screenSaverDidStop";
/// The battery warning level may have changed (re-read it).
inline constexpr std::string_view powerSourcesLowBattery = "powerSourcesLowBattery";
inline constexpr std::string_view powerSourcesChanged = "powerSourcesChanged";
// process
inline constexpr std::string_view powerStateDidChange = "powerStateDidChange";
}  // namespace SystemNotification

}  // namespace varnel
