#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "Foundation/NotificationCenter.h"
#include "UI/Drawing/Geometry.h"
#include "UI/MenuBar/BarItemSpec.h"
#include "UI/MenuBar/StatusBarHost.h"
#include "UI/Values/ModuleKind.h"

namespace varnel {

class PreferencesViewModel;

/// Decides whether the menu bar sits on notched screens only, and reports changes when the screens
/// change. Main thread only.
class NotchWatcher {
public:
    /// The name of the notification posted when screens are attached, removed or changed.
    static constexpr const char* screenParametersDidChange =
        "NSApplicationDidChangeScreenParametersNotification";

    /// One screen: the top inset of its safe area (points) and the area right of its notch, if any.
    struct ScreenReading {
        double topInset = 0;
        std::optional<Rect> auxiliaryTopRightArea;
    };

    /// With `assumeNotch` given, `hasNotch` is its value and no observer is added; otherwise the
    /// screens of `host` are read at once and again on every screen-parameters notification of
    /// `center` (posted on the main thread). `center` and `host` must outlive the watcher.
    NotchWatcher(StatusBarHost& host, NotificationCenter& center, std::optional<bool> assumeNotch);
    ~NotchWatcher();
    NotchWatcher(const NotchWatcher&) = delete;
    NotchWatcher& operator=(const NotchWatcher&) = delete;

    bool hasNotch() const noexcept { return hasNotch_; }
    std::function<void(bool)> onChange;
    std::function<bool()> read;

    /// Reads again; calls `onChange` when the answer changed.
    void check();
    std::vector<ScreenReading> readScreens() const;
    /// False for no screens; otherwise whether every screen has a top inset or a top-right area.
    static bool allScreensHaveNotch(const std::vector<ScreenReading>& screens);
    /// Removes the screen observation (at shutdown).
    void removeObserver();
    bool isObserving() const noexcept { return static_cast<bool>(observer_); }

private:
    StatusBarHost& host_;
    NotificationCenter& center_;
    NotificationToken observer_;
    bool hasNotch_ = false;
};

/// The wanted status items for the preferences and the visible modules (in the user's order), on a
/// notched screen or not, and every module the combined item stands for (empty without one). A
/// module listed twice keeps its first place.
struct BarLayoutResult {
    std::vector<BarItemSpec> items;
    std::vector<ModuleKind> combinedAll;
};
BarLayoutResult barLayout(const PreferencesViewModel& preferences, const std::vector<ModuleKind>& visible,
                          bool onNotchScreen);

}  // namespace varnel
