/*
 * Follows the launch requests of a measurement run: `start` installs the `-openPopover` module,
 * and every step after a batch (`afterBatch`) or from a self-rearming timer (weather-only runs)
 * goes through `followLaunchRequest`. That step opens the dropdown through the owner's
 * `togglePopover`, counts opens and the time the dropdown has been off screen, and gives up for
 * good through `giveUp`. While the dropdown is open, the same step drives the side panel and curve
 * editor requests. Clearing `request_` ends all following, and `alive_` lets posted timer work
 * detect that this object is gone.
 */
#include "App/Launch/LaunchRequests.h"

#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "App/StatusItems/MenuBarController.h"
#include "App/Windows/PopoverController.h"
#include "App/Windows/SettingsWindowController.h"
#include "App/Windows/SidePanelController.h"
#include "Foundation/Executor.h"
#include "Foundation/SystemTimeZones.h"
#include "UI/Qt/DropdownContent.h"
#include "UI/Qt/Fans/FanCurveEditorPanel.h"
#include "UI/Qt/QtStripHost.h"
#include "UI/Qt/SettingsWindow.h"
#include "UI/Sensors/SensorRowID.h"
#include "UI/ViewModels/DashboardModel.h"
#include "UI/Weather/WeatherPanelAnchor.h"
#include "Weather/WeatherReportQueries.h"

namespace varnel {

namespace {

// The side panel id of the fan curve editor; it opens beside `FanCurveEditorPanel::anchorID`.
constexpr std::string_view curveEditorID = "fans.curveEditor";

}  // namespace

LaunchRequests::LaunchRequests(Parts parts, TogglePopover togglePopover)
    : parts_(parts), togglePopover_(std::move(togglePopover)) {}

// Nulling the shared pointee first makes any step already posted to `main` find null and return,
// so it never touches a destroyed object; then the pending timer is cancelled.
LaunchRequests::~LaunchRequests() {
    *alive_ = nullptr;
    if (timer_) parts_.main.cancelTimer(*timer_);
}

void LaunchRequests::install(ModuleKind kind) {
    // Keeps the dropdown open when it loses the focus, so the measured popover does not vanish on
    // its own.
    parts_.popovers.keepsOpen = true;
    // The popover controller goes before this object.
    parts_.popovers.onClosedByWindowSystem = [this](ModuleKind closed) {
        diagnostic.info("-openPopover " + std::string(toString(closed)) +
                        ": the window system closed the popover");
    };
    // A set `request_` is what makes `afterBatch` and the timer steps act; `giveUp` clears it.
    request_ = kind;
}

// The first step waits two intervals, then one interval each: with 1 s, steps come at 2 s, 3 s, 4
// s and so on.
void LaunchRequests::followEvery(Duration interval) { stepEvery(interval, 2 * interval); }

void LaunchRequests::stepEvery(Duration interval, Duration first) {
    if (!request_) return;
    Executor& main = parts_.main;
    // The id is kept so the destructor can cancel the timer; the callback holds only a weak
    // pointer to `alive_`, never `this`.
    timer_ = main.scheduleAt(
        main.now() + first, interval / 10, [&main, alive = std::weak_ptr(alive_), interval](bool cancelled) {
            if (cancelled) return;
            // The step itself is posted onto `main`, where it checks whether this object still
            // exists.
            main.post([alive, interval] {
                const std::shared_ptr<LaunchRequests*> held = alive.lock();
                // Fails once the object is destroyed: the lock finds nothing, or the destructor
                // has nulled the pointee.
                if (!held || *held == nullptr) return;
                LaunchRequests& requests = **held;
                // This timer has fired, so the destructor must not cancel its spent id.
                requests.timer_.reset();
                // Batches, when they come after all, step the request themselves.
                const std::optional<ContinuousInstant> last = requests.lastBatch_;
                // Steps only when no batch came in the last two intervals: with 1 s, a batch 1.5 s
                // ago skips this step, while one 2.5 s ago does not.
                if (requests.request_ && (!last || requests.parts_.main.now() - *last >= 2 * interval))
                    requests.followLaunchRequest(*requests.request_);
                // Rearms with one interval; once `request_` is cleared, the check at the top of
                // `stepEvery` ends the chain.
                requests.stepEvery(interval, interval);
            });
        });
}

void LaunchRequests::start() {
    const LaunchOptions& options = parts_.options;
    if (!options.openPopover) return;
    install(*options.openPopover);
    // An empty list, or any module other than weather, leaves the stepping to batches.
    if (options.modules && !options.modules->empty() &&
        std::ranges::all_of(*options.modules, [](ModuleKind kind) { return kind == ModuleKind::weather; }))
        followEvery(std::chrono::seconds(1));
}

void LaunchRequests::afterBatch() {
    // Read by the timer steps to tell whether batches are still coming.
    lastBatch_ = parts_.main.now();
    if (request_) followLaunchRequest(*request_);
}

void LaunchRequests::giveUp(ModuleKind kind, const std::string& reason) {
    diagnostic.info("-openPopover " + std::string(toString(kind)) + ": " + reason +
                    ". THIS RUN DID NOT MEASURE THE POPOVER");
    // Closes a dropdown left open but hidden, so nothing stays half-open after the run gives up.
    parts_.popovers.closeIfHidden();
    // Never followed again.
    request_.reset();
}

void LaunchRequests::followLaunchRequest(ModuleKind kind) {
    constexpr std::int64_t maximumOpens = 10;
    constexpr Duration givingUpAfter = std::chrono::seconds(30);
    std::optional<MenuBarController::ItemFrame> item;
    // A headless run has no item, so a request whose dropdown is not open gives up at once.
    if (!parts_.options.headless) item = parts_.menuBar.itemFrame(kind);
    const ContinuousInstant now = parts_.main.now();
    const bool isOpen = parts_.popovers.isVisible() && parts_.popovers.openKind() == kind;
    // `missingSince_` marks the start of the current stretch without the dropdown on screen; it is
    // reset whenever the dropdown is seen open.
    if (isOpen)
        missingSince_.reset();
    else if (!missingSince_)
        missingSince_ = now;
    // Missing since 12 s ago gives 12 s; an open dropdown gives 0.
    const Duration missing = missingSince_ ? now - *missingSince_ : Duration(0);
    const std::string name(toString(kind));

    if (!isOpen) {
        if (!item) {
            giveUp(kind, "the module has no item in the menu bar; nothing opened");
            return;
        }
        // Keeps trying while both limits hold, for example 3 opens and 20 s missing.
        if (opens_ < maximumOpens && missing < givingUpAfter) {
            parts_.popovers.closeIfHidden();
            const std::optional<Rect> window = parts_.host.screenFrame(item->button);
            // The button has no usable frame yet, so nothing is toggled; the next step tries again
            // while the missing time keeps growing.
            if (!window || !(window->width > 0) || !(window->height > 0)) return;
            togglePopover_(kind, item->button, item->zone);
            // The toggle did not switch to this module, so the step waits for the next one.
            if (parts_.popovers.openKind() != kind) return;
            if (parts_.popovers.isVisible()) {
                // An open counts only once the dropdown is visible.
                ++opens_;
                missingSince_.reset();
                std::string line = "-openPopover " + name + ": opened";
                // The second open reads "opened again (2)".
                if (opens_ >= 2) line += " again (" + std::to_string(opens_) + ")";
                diagnostic.info(line + "; " + parts_.popovers.visibilityDescription());
            } else {
                diagnostic.info("-openPopover " + name + ": not on screen yet, trying again; " +
                                parts_.popovers.visibilityDescription());
            }
            return;
        }
        // Reaching this branch with fewer than 10 opens means 30 s passed without the dropdown on
        // screen.
        if (opens_ < maximumOpens) {
            // Truncated to whole seconds: 30.7 s reads "30 s".
            const auto whole = std::chrono::duration_cast<std::chrono::seconds>(missing).count();
            giveUp(kind, "not on screen after " + std::to_string(whole) + " s; " +
                             parts_.popovers.visibilityDescription());
        } else {
            giveUp(kind, "closed again after " + std::to_string(opens_) + " opens; left closed");
        }
        return;
    }
    // Both follow-up requests are stepped only while the requested dropdown is open.
    if (parts_.options.openSidePanel) followSidePanelRequest(kind);
    if (parts_.options.openCurveEditor) followCurveEditorRequest();
}

void LaunchRequests::followSidePanelRequest(ModuleKind kind) {
    switch (kind) {
        case ModuleKind::weather: {
            // A highlighted day means a day panel is already shown, so nothing is opened.
            if (parts_.model.weather.highlightedDay()) return;
            const WeatherSettings& settings = parts_.model.preferences.weather();
            const WeatherLocation* primary = nullptr;
            // Takes the location whose id matches `primaryLocationID` (the last match, if several
            // do), else the first location.
            for (const WeatherLocation& location : settings.locations)
                if (settings.primaryLocationID == location.id) primary = &location;
            if (primary == nullptr && !settings.locations.empty()) primary = &settings.locations.front();
            if (primary == nullptr || !parts_.model.weather.showDay()) return;
            const std::shared_ptr<WeatherStateSource>& source = parts_.model.weather.source();
            if (!source) return;
            const auto state = source->states().find(primary->id);
            // No state or no report yet for the place: the next step tries again.
            if (state == source->states().end() || !state->second.report) return;
            // The first day the dropdown lists, in the place's zone.
            const std::shared_ptr<const icu::TimeZone> zone =
                SystemTimeZones::shared().zoneOrUTC(primary->timeZoneID);
            const std::vector<DailyForecast> days =
                daysFrom(*state->second.report, std::chrono::system_clock::now(), *zone);
            if (days.empty()) return;
            const Date day = days.front().date;
            (*parts_.model.weather.showDay())(primary->id.text(), day, WeatherPanelAnchor::day(day, *zone));
            diagnostic.info("-openSidePanel: weather, " + utcDateText(day));
            return;
        }
        case ModuleKind::sensors: {
            // A history panel already shows a row, so nothing is opened.
            if (parts_.model.sensors.historyPanelRowID()) return;
            const std::vector<SensorTemperatureRow>& rows = parts_.model.sensors.temperatures();
            if (rows.empty()) return;
            const std::string row = SensorRowID::temperature(rows.front().kind);
            parts_.model.sensors.rowClick(row);
            diagnostic.info("-openSidePanel: " + row);
            return;
        }
        default:
            return;
    }
}

void LaunchRequests::followCurveEditorRequest() {
    // `curveClosed_` makes the timed close final: later steps never reopen the editor.
    if (curveClosed_ || !parts_.options.openCurveEditor) return;
    const LaunchOptions::CurveEditorRequest request = *parts_.options.openCurveEditor;
    const ContinuousInstant now = parts_.main.now();
    // Closes on the first step at or after the delay: with 5000 ms and the editor opened at 10 s,
    // a step at 15.2 s closes it.
    if (request.kind == LaunchOptions::CurveEditorRequest::Kind::closeAfter && curveOpenedAt_ &&
        now - *curveOpenedAt_ >= std::chrono::milliseconds(request.milliseconds)) {
        curveClosed_ = true;
        parts_.sidePanel.close();
        diagnostic.info("-openCurveEditor: closed");
        return;
    }
    if (curveEditorOpen()) return;
    openCurveEditor();
    // Opening can fail when neither the sensors dropdown nor the settings window is on screen; the
    // next step retries.
    if (!curveEditorOpen()) return;
    // Set only on the first open, so reopening the editor does not restart the close delay.
    if (!curveOpenedAt_) curveOpenedAt_ = parts_.main.now();
    diagnostic.info("-openCurveEditor: opened");
}

bool LaunchRequests::curveEditorOpen() const {
    return parts_.sidePanel.window() != nullptr && parts_.sidePanel.shownID == curveEditorID;
}

void LaunchRequests::openCurveEditor() {
    // The editor on the fan-control model; without fans it shows an empty curve it cannot change.
    const SidePanelController::ContentMaker content = [&model = parts_.model.fanControl,
                                                       &panels = parts_.sidePanel](double) {
        std::unique_ptr<DropdownContent> panel =
            std::make_unique<FanCurveEditorPanel>(model, [&panels] { panels.close(); });
        return panel;
    };
    const std::optional<AppearancePreference> appearance = parts_.model.preferences.appearance();
    // Only an open sensors dropdown hosts the editor; any other open dropdown falls through to the
    // settings window.
    QWidget* dropdown =
        parts_.popovers.openKind() == ModuleKind::sensors ? parts_.popovers.popover() : nullptr;
    if (dropdown != nullptr) {
        // With anchors, the panel is placed beside `FanCurveEditorPanel::anchorID`; without them
        // it is shown with no anchor.
        if (const std::shared_ptr<SidePanelAnchors> anchors = parts_.popovers.sidePanelAnchors())
            parts_.sidePanel.show(*dropdown, FanCurveEditorPanel::anchorID, anchors, appearance,
                                  std::string(curveEditorID), {}, content);
        else
            parts_.sidePanel.show(*dropdown, std::nullopt, appearance, std::string(curveEditorID), {},
                                  content);
        return;
    }
    // A null settings window shows nothing.
    if (QWidget* settings = parts_.settingsWindow.window())
        parts_.sidePanel.show(*settings, std::nullopt, appearance, std::string(curveEditorID), {}, content);
}

std::string LaunchRequests::utcDateText(Date date) {
    const std::time_t seconds =
        static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(date).time_since_epoch().count());
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    // The "+0000" is literal text, which matches because `gmtime_r` yields UTC fields.
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return std::string(text, length);
}

}  // namespace varnel
