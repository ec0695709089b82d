/*
 * Watches for the user turning away from an open dropdown. `start` registers one global mouse-down
 * monitor, one local mouse-and-key monitor and five notification observers, and `stop` removes
 * them all and forgets the callbacks. Each route ends in `dismiss`, which runs the dismissal
 * callback and refuses to run it again while a run is still going. Global clicks pass when they
 * land on a status item, local presses when they are in an own window, and Escape goes to the side
 * panel first. Other keys only reach module switching.
 */
#include "App/Windows/PopoverDismissal.h"

#include <charconv>

namespace varnel {

namespace {

// With no format or precision, `to_chars` writes the shortest text that reads back as the same
// double (1.5 gives "1.5", 100.0 gives "100"); that text fits in 32 characters. The buffer has no
// terminator, so the string is built from the written range.
std::string numberText(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

// Point{3.5, 10.0} gives "{3.5, 10}".
std::string pointText(Point point) { return "{" + numberText(point.x) + ", " + numberText(point.y) + "}"; }

PopoverDismissal::PopoverDismissal(EventMonitoring& events, NotificationCenter& workspaceCenter,
                                   NotificationCenter& distributedCenter, int ownProcess, Executor* mainQueue)
    : events_(events),
      workspaceCenter_(workspaceCenter),
      distributedCenter_(distributedCenter),
      ownProcess_(ownProcess),
      mainQueue_(mainQueue) {}

PopoverDismissal::~PopoverDismissal() { stop(); }

// Stopping first keeps a second `start` from leaving the earlier monitors and observers registered
// twice. It also means the callbacks are stored only after `stop` has cleared the old ones.
void PopoverDismissal::start(PopoverDismissalCallbacks callbacks) {
    stop();
    callbacks_ = std::move(callbacks);
    onDismiss_ = callbacks_.dismiss;
    // A monitor the event source could not add is not recorded, so `monitorCount` can be below
    // two.
    if (auto monitor =
            events_.addGlobalMonitor(mouseDownMask, [this](const MonitoredEvent&) { globalClick(); }))
        monitors_.push_back(*monitor);
    if (auto monitor = events_.addLocalMonitor(
            mouseAndKeyDownMask, [this](const MonitoredEvent& event) { return localEvent(event); }))
        monitors_.push_back(*monitor);

    const auto always = [](const Notification&) { return true; };
    // An activation notification without a process id counts as another application and dismisses.
    // Only the own process's activation is ignored.
    const auto otherApplication = [own = ownProcess_](const Notification& notification) {
        const int* pid = notification.info<int>(DismissalNotification::applicationKey);
        return pid == nullptr || *pid != own;
    };
    // The token is kept with its centre so that `stop` removes each observer from the centre it
    // was added to.
    const auto observe = [this](NotificationCenter& center, const char* name,
                                std::function<bool(const Notification&)> condition) {
        const auto token =
            center.addObserver(name, nullptr, mainQueue_, [this, condition](const Notification& n) {
                if (condition(n)) dismiss();
            });
        observers_.emplace_back(&center, token);
    };
    observe(workspaceCenter_, DismissalNotification::activeSpaceDidChange, always);
    observe(workspaceCenter_, DismissalNotification::didActivateApplication, otherApplication);
    observe(workspaceCenter_, DismissalNotification::sessionDidResignActive, always);
    observe(workspaceCenter_, DismissalNotification::screensDidSleep, always);
    observe(distributedCenter_, DismissalNotification::screenIsLocked, always);
}

void PopoverDismissal::stop() {
    for (MonitorID monitor : monitors_)
        events_.removeMonitor(monitor);
    monitors_.clear();
    for (const auto& [center, token] : observers_)
        center->removeObserver(token);
    observers_.clear();
    onDismiss_ = nullptr;
    callbacks_ = {};
}

void PopoverDismissal::dismiss() {
    // After `stop`, `onDismiss_` is empty, so late events do nothing. `isDismissing_` turns away a
    // nested call made while the dismissal runs.
    if (!onDismiss_ || isDismissing_) return;
    isDismissing_ = true;
    // A copy: the dismissal stops this watcher, which forgets `onDismiss_` while it runs.
    auto call = onDismiss_;
    call();
    isDismissing_ = false;
}

void PopoverDismissal::globalClick() {
    const Point point = events_.mouseLocation();
    // A missing status-item test counts as "not on a status item", so the click dismisses.
    const bool passes = callbacks_.isStatusItemPoint && callbacks_.isStatusItemPoint(point);
    if (clickLog.enables(DiagnosticLevel::info))
        clickLog.info("popover monitor: click in another app at " + pointText(point) +
                      " passes=" + (passes ? "true" : "false"));
    if (!passes) dismiss();
}

bool PopoverDismissal::localEvent(const MonitoredEvent& event) {
    const bool isKey = event.type == MonitoredEventType::keyDown;
    // A non-Escape key never dismisses. It is consumed only when module switching used it;
    // otherwise it goes on to its target.
    if (isKey && !event.isEscape) {
        auto handleKey = callbacks_.handleKey;
        if (handleKey && handleKey(event)) return true;
        return false;
    }
    const auto isOwn = [&] {
        auto test = callbacks_.isOwnWindow;
        return event.window != nullptr && test && test(event.window);
    };
    // Mouse-downs are never consumed, so a dismissing click still reaches what it was aimed at. A
    // press with no window never passes.
    if (!isKey) {
        const bool passes = isOwn();
        if (clickLog.enables(DiagnosticLevel::info))
            clickLog.info("popover monitor: " + event.typeName +
                          " window=" + (event.window != nullptr ? event.windowClass : std::string("nil")) +
                          " passes=" + (passes ? "true" : "false"));
        if (!passes) dismiss();
        return false;
    }
    // Escape: the side panel first, then the dropdown; never passed on.
    auto closeCompanion = callbacks_.closeCompanionOnEscape;
    // With a side panel shown, the first Escape closes only the panel and a second one closes the
    // dropdown.
    if (!(closeCompanion && closeCompanion(event.window))) dismiss();
    return true;
}

}  // namespace varnel
