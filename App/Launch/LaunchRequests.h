#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "App/Launch/LaunchOptions.h"
#include "Foundation/Clock.h"
#include "Foundation/Diagnostics.h"
#include "Foundation/Executor.h"
#include "UI/Dropdown/ScreenSpace.h"
#include "UI/MenuBar/StatusBarHost.h"
#include "UI/Values/ModuleKind.h"
#include "Weather/WeatherLocation.h"

namespace varnel {

class DashboardModel;
class Executor;
class MenuBarController;
class PopoverController;
class QtStripHost;
class SettingsWindowController;
class SidePanelController;

/// The launch requests of measurement runs (`-openPopover`, `-openSidePanel`, `-openCurveEditor`),
/// followed after every batch while the request stands; every step writes a diagnostic line.
/// Holds references to the controllers it drives, never to the application controller: it opens
/// a dropdown through `togglePopover`, which the owner hands in. Main thread only.
class LaunchRequests {
public:
    /// What the requests act on; every reference outlives this object.
    struct Parts {
        const LaunchOptions& options;
        Executor& main;
        DashboardModel& model;
        MenuBarController& menuBar;
        QtStripHost& host;
        PopoverController& popovers;
        SidePanelController& sidePanel;
        SettingsWindowController& settingsWindow;
    };
    /// Opens `kind`'s dropdown from its status item, as a click on it does.
    using TogglePopover = std::function<void(ModuleKind, StatusItemID, std::optional<Rect>)>;

    LaunchRequests(Parts parts, TogglePopover togglePopover);
    ~LaunchRequests();
    LaunchRequests(const LaunchRequests&) = delete;
    LaunchRequests& operator=(const LaunchRequests&) = delete;

    /// Starts following `-openPopover`'s module: the dropdown stays open when it loses the focus
    /// and a close by the window manager is reported.
    void install(ModuleKind kind);
    /// The run's requests: `-openPopover`'s module installed, and followed by a timer where weather
    /// alone is shown (no pass samples it, so no batch steps the request). Nothing without one.
    void start();
    /// After a batch: the next step of the request while it stands.
    void afterBatch();
    /// For a run whose modules are sampled by no pass (weather alone), where no batch comes: the
    /// next step of the request every `interval` on the main executor while it stands, from two
    /// intervals on, and not while batches come (at least one in the last two intervals).
    void followEvery(Duration interval);

    /// Opens the requested dropdown when its item is on screen, again when the window manager
    /// closed it (at most 10 opens), and gives up for good, with a line, when the module has no
    /// item, after 10 opens or after 30 s without the dropdown on screen. While it is open, follows
    /// the side panel and curve editor requests.
    void followLaunchRequest(ModuleKind kind);
    /// Opens the side panel of `kind`'s dropdown (weather: the primary place's first forecast day;
    /// sensors: the first temperature row's history) when none is open.
    void followSidePanelRequest(ModuleKind kind);
    /// Opens the curve editor, or closes it once its time is up (then never again).
    void followCurveEditorRequest();
    /// Shows the fan curve editor beside the open sensors dropdown, else beside the settings
    /// window; nothing when neither is on screen.
    void openCurveEditor();
    /// Whether the side panel shows the curve editor.
    bool curveEditorOpen() const;
    /// The successful opens of the requested dropdown so far.
    std::int64_t requestedPopoverOpens() const noexcept { return opens_; }

    /// Where the diagnostic lines go; standard error by default.
    Diagnostics diagnostic;

    /// A date in the form "2026-12-12 15:37:08 +0000", in UTC.
    static std::string utcDateText(Date date);

private:
    void giveUp(ModuleKind kind, const std::string& reason);
    void stepEvery(Duration interval, Duration first);

    Parts parts_;
    TogglePopover togglePopover_;
    /// The module of the launch request while it is followed.
    std::optional<ModuleKind> request_;
    std::int64_t opens_ = 0;
    std::optional<ContinuousInstant> missingSince_;
    std::optional<ContinuousInstant> curveOpenedAt_;
    bool curveClosed_ = false;
    std::optional<TimerID> timer_;
    std::optional<ContinuousInstant> lastBatch_;
    std::shared_ptr<LaunchRequests*> alive_ = std::make_shared<LaunchRequests*>(this);
};

}  // namespace varnel
