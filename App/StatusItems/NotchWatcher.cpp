/*
 * Tracks whether every screen of the status bar host has a notch and calls onChange only when that
 * answer flips, re-reading on each screen-parameters notification. It also builds the wanted bar
 * items for a list of visible modules. The `read` hook defaults to reading the host's screens and
 * can be replaced. A fixed assumption skips both the first read and the observer.
 */
#include "App/StatusItems/NotchWatcher.h"

#include <algorithm>

#include "UI/ViewModels/PreferencesViewModel.h"

namespace varnel {

NotchWatcher::NotchWatcher(StatusBarHost& host, NotificationCenter& center, std::optional<bool> assumeNotch)
    : host_(host), center_(center) {
    // Set before the assumption check, so check() has a reader even when no observer is added.
    read = [this] { return allScreensHaveNotch(readScreens()); };
    if (assumeNotch) {
        hasNotch_ = *assumeNotch;
        return;
    }
    hasNotch_ = read();
    observer_ = center_.addObserver(screenParametersDidChange, nullptr, nullptr,
                                    [this](const Notification&) { check(); });
}

NotchWatcher::~NotchWatcher() { removeObserver(); }

void NotchWatcher::removeObserver() {
    if (!observer_) return;
    center_.removeObserver(observer_);
    observer_ = {};
}

std::vector<NotchWatcher::ScreenReading> NotchWatcher::readScreens() const {
    std::vector<ScreenReading> readings;
    for (const StatusBarScreen& screen : host_.screens()) {
        ScreenReading reading;
        // Only the area right of the notch is filled and topInset stays 0, so a notched screen
        // counts through that area alone; a screen without a notch gives an empty reading.
        if (screen.hasNotch())
            reading.auxiliaryTopRightArea =
                Rect{*screen.notchMaxX, screen.frame.y, screen.frame.maxX() - *screen.notchMaxX, 24};
        readings.push_back(reading);
    }
    return readings;
}

bool NotchWatcher::allScreensHaveNotch(const std::vector<ScreenReading>& screens) {
    // No screens means no notch, rather than the true that all_of gives for an empty range.
    if (screens.empty()) return false;
    return std::all_of(screens.begin(), screens.end(), [](const ScreenReading& screen) {
        return screen.topInset > 0 || screen.auxiliaryTopRightArea.has_value();
    });
}

void NotchWatcher::check() {
    const bool now = read ? read() : false;
    // Repeated answers are dropped, so onChange sees only flips: readings false, true, true call
    // it once, with true.
    if (now == hasNotch_) return;
    hasNotch_ = now;
    if (onChange) onChange(now);
}

BarLayoutResult barLayout(const PreferencesViewModel& preferences, const std::vector<ModuleKind>& visible,
                          bool onNotchScreen) {
    // Two entries of one kind (a module named twice on the command line, two stored entries) would
    // give two items with one id: the first place is kept.
    std::vector<ModuleKind> unique;
    // Keeps each kind's first occurrence in order; for example, [a, b, a] becomes [a, b].
    for (ModuleKind kind : visible)
        if (std::find(unique.begin(), unique.end(), kind) == unique.end()) unique.push_back(kind);
    BarLayoutResult result;
    result.items = preferences.barItems(unique, onNotchScreen);
    // combinedAll is filled only when some spec is combined, so it stays empty otherwise.
    if (std::any_of(result.items.begin(), result.items.end(),
                    [](const BarItemSpec& spec) { return spec.isCombined(); }))
        result.combinedAll = preferences.combinedModules(unique);
    return result;
}

}  // namespace varnel
