#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "App/Windows/EventMonitoring.h"
#include "Foundation/Diagnostics.h"
#include "Foundation/Executor.h"
#include "Foundation/NotificationCenter.h"

namespace varnel {

/// The notifications after which an open dropdown is dismissed (names as the system's centres post
/// them).
namespace DismissalNotification {
inline constexpr const char* activeSpaceDidChange = "NSWorkspaceActiveSpaceDidChangeNotification";
inline constexpr const char* didActivateApplication = "NSWorkspaceDidActivateApplicationNotification";
inline constexpr const char* sessionDidResignActive = "NSWorkspaceSessionDidResignActiveNotification";
inline constexpr const char* screensDidSleep = "NSWorkspaceScreensDidSleepNotification";
inline constexpr const char* screenIsLocked = "com.apple.screenIsLocked";
/// The user information key of the activated application's process id (an `int`).
inline constexpr const char* applicationKey = "NSWorkspaceApplicationKey";
}  // namespace DismissalNotification

/// What the dropdown controller hands the watcher at each opening.
struct PopoverDismissalCallbacks {
    /// Whether a window (nullptr: none) belongs to the dropdown, a status item or the side panel.
    std::function<bool(const void* window)> isOwnWindow;
    /// Whether a y-up screen point lies on one of the application's status items.
    std::function<bool(Point)> isStatusItemPoint;
    /// Closes the side panel when one is shown and tells whether it did.
    std::function<bool(const void* window)> closeCompanionOnEscape;
    /// Module switching from the keyboard: whether the key was used.
    std::function<bool(const MonitoredEvent&)> handleKey;
    /// Closes the dropdown.
    std::function<void()> dismiss;
};

/// Closes the open dropdown when the user turns away from it: a click outside the dropdown, its
/// status items and its side panel (the click still reaches its target), Escape (the side panel
/// first), another application taking over, the session or screen going away. It also hands key
/// presses to the dropdown's module switching. Main thread only.
class PopoverDismissal {
public:
    /// `mainQueue` is where the notification observers run (nullptr: where they are posted).
    PopoverDismissal(EventMonitoring& events, NotificationCenter& workspaceCenter,
                     NotificationCenter& distributedCenter, int ownProcess, Executor* mainQueue = nullptr);
    ~PopoverDismissal();
    PopoverDismissal(const PopoverDismissal&) = delete;
    PopoverDismissal& operator=(const PopoverDismissal&) = delete;

    /// Starts watching (stopping a previous watch first).
    void start(PopoverDismissalCallbacks callbacks);
    /// Removes every monitor and observer and forgets the callbacks.
    void stop();

    /// One line per watched click goes here (with `-logClicks`); none by default.
    Diagnostics clickLog = Diagnostics::discarding();

    std::size_t monitorCount() const { return monitors_.size(); }
    std::size_t observerCount() const { return observers_.size(); }

private:
    void dismiss();
    void globalClick();
    bool localEvent(const MonitoredEvent& event);

    EventMonitoring& events_;
    NotificationCenter& workspaceCenter_;
    NotificationCenter& distributedCenter_;
    int ownProcess_;
    Executor* mainQueue_;
    std::vector<MonitorID> monitors_;
    std::vector<std::pair<NotificationCenter*, NotificationToken>> observers_;
    PopoverDismissalCallbacks callbacks_;
    std::function<void()> onDismiss_;
    bool isDismissing_ = false;
};

/// A point as the dismissal's log lines write it: "{x, y}", each the shortest decimal that reads
/// back as the same double.
std::string pointText(Point point);

}  // namespace varnel
