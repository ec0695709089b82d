#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/Windows/EventMonitoring.h"
#include "App/Windows/PopoverDismissal.h"
#include "Foundation/Clock.h"
#include "UI/Dropdown/PopoverToggleGuard.h"
#include "UI/Dropdown/ScreenSpace.h"
#include "UI/Dropdown/SidePanelAnchors.h"
#include "UI/Qt/DropdownContent.h"
#include "UI/Qt/PopoverWindow.h"
#include "UI/Values/ModuleKind.h"
#include "UI/Values/VNActions.h"
#include "UI/ViewModels/DashboardModel.h"

class QWidget;

namespace varnel {

/// The clicked status item as the dropdown sees it. Main thread only.
class PopoverButton {
public:
    virtual ~PopoverButton() = default;
    /// The button's bounds in its own coordinates (origin top left).
    virtual Rect bounds() const = 0;
    /// The button's frame on screen, global y-down; none when it is not shown.
    virtual std::optional<Rect> screenFrame() const = 0;
    /// The status item window holding the button, or nullptr.
    virtual QWidget* window() const = 0;
    /// The button's units per unit of a combined item's zones (laid out in points): 1 where the
    /// button is measured in points too.
    virtual double zoneScale() const { return 1; }
};

/// What the dropdown's content is built from, for one module.
struct PopoverContentRequest {
    ModuleKind kind;
    const DashboardModel& model;
    const VNActions& actions;
    double maxHeight;
    const std::optional<std::vector<ModuleKind>>& switcher;
    bool showsSwitcherRow;
    /// Switches the open dropdown to another module of the switcher (the switcher row calls it).
    std::function<void(ModuleKind)> onSwitch;
};

/// Builds the dropdown's content; the reporter is handed down by the controller.
using PopoverContentMaker = std::function<std::unique_ptr<DropdownContent>(const PopoverContentRequest&)>;

/// Owns the one dropdown of the application: opens it below a clicked status item (or the clicked
/// module's zone of the combined item), switches a combined item's dropdown between its modules,
/// closes it, keeps its arrow on the zone while the combined item changes width, and starts and
/// stops the dismissal watcher. Every change ends with `onChange`. Main thread only.
class PopoverController {
public:
    /// The zone of a module inside the clicked button, in the button's coordinates, or none.
    using ZoneFunction = std::function<std::optional<Rect>(ModuleKind)>;

    /// What the open dropdown shows.
    struct Opened {
        std::shared_ptr<PopoverButton> button;
        const DashboardModel* model = nullptr;
        VNActions actions;
        double maxHeight = 0;
        std::optional<std::vector<ModuleKind>> switcher;
        bool showsSwitcherRow = false;
        ZoneFunction zone;
    };

    /// `clock` is the continuous clock of the toggle guard; `makeContent` builds each module's
    /// content (by default the placeholder content).
    PopoverController(PopoverDismissal& dismissal, const ScreenSource& screens,
                      std::function<ContinuousInstant()> clock = &ContinuousClock::now,
                      PopoverContentMaker makeContent = {});
    ~PopoverController();
    PopoverController(const PopoverController&) = delete;
    PopoverController& operator=(const PopoverController&) = delete;

    /// The reaction to a plain click on a status item: opens `kind`'s dropdown, switches the open
    /// combined dropdown to it, closes it, or (within 0.3 s of closing the same module) ignores it.
    /// `zoneRect` is the module's zone in the combined item's button, none for an own item.
    void toggle(ModuleKind kind, std::shared_ptr<PopoverButton> button, std::optional<Rect> zoneRect,
                std::optional<std::vector<ModuleKind>> switcher, bool showsSwitcherRow, ZoneFunction zone,
                const DashboardModel& model, const VNActions& actions);
    /// Shows `kind` in the open dropdown when its switcher holds it.
    void switchTo(ModuleKind kind);
    /// Moves the arrow to the open module's zone when that zone moved.
    void refreshAnchor();
    /// Closes the open dropdown, recording the toggle guard.
    void close();
    /// Whether a dropdown window exists, is shown and visible.
    bool isVisible() const;
    /// Forgets a dropdown that exists but is not shown, without recording the guard.
    void closeIfHidden();
    /// The item and dropdown windows with their frames (y-up), screens and visibility.
    std::string visibilityDescription() const;
    /// The close notification of a dropdown window.
    void popoverDidClose(const PopoverWindow* popover);
    /// Module switching from the keyboard: whether the key was used.
    bool handleKey(const MonitoredEvent& event);

    std::optional<ModuleKind> openKind() const { return openKind_; }
    PopoverWindow* popover() const { return popover_.get(); }
    const std::optional<Opened>& opened() const { return opened_; }
    std::optional<Rect> anchorRect() const { return anchorRect_; }
    const PopoverToggleGuard& toggleGuard() const { return toggleGuard_; }
    /// The open dropdown's anchor registry, none while closed.
    std::shared_ptr<SidePanelAnchors> sidePanelAnchors() const { return sidePanelAnchors_; }

    std::function<void(std::optional<ModuleKind>)> onChange;
    std::function<bool(const void* window)> isStatusItemWindow = [](const void*) { return false; };
    std::function<bool(Point)> isStatusItemPoint = [](Point) { return false; };
    std::function<bool(const void* window)> isCompanionWindow = [](const void*) { return false; };
    std::function<bool()> closeCompanionOnEscape = [] { return false; };
    /// When true the dismissal watcher is not started: the dropdown stays until closed in code.
    bool keepsOpen = false;
    /// Called with the module when the window closed without this controller asking.
    std::function<void(ModuleKind)> onClosedByWindowSystem;
    /// Empties the content's caches after each close.
    std::function<void()> releaseCaches;

private:
    struct WindowDeleter {
        void operator()(PopoverWindow* window) const;
    };

    void open(ModuleKind kind, std::shared_ptr<PopoverButton> button, std::optional<Rect> zoneRect,
              std::optional<std::vector<ModuleKind>> switcher, bool showsSwitcherRow, ZoneFunction zone,
              const DashboardModel& model, const VNActions& actions);
    std::unique_ptr<DropdownContent> makeRoot(ModuleKind kind);
    void setContentSize();
    void layOutContent();
    void show();
    void closeOwn(bool recordingGuard);
    void didClose(bool recordingGuard);
    bool isOwnWindow(const void* window) const;
    Rect globalRect(Rect inButton) const;
    // A module's zone in the button's own units; the whole button where the zone lies beyond the
    // button as shown (a combined item that a panel draws in one small box).
    Rect inButton(const PopoverButton& button, Rect zone) const;
    std::optional<double> visibleHeightForButton(const PopoverButton& button) const;
    std::string windowText(const QWidget* window) const;
    std::function<void()> guarded(std::function<void(PopoverController&)> body);

    PopoverDismissal& dismissal_;
    const ScreenSource& screens_;
    std::function<ContinuousInstant()> clock_;
    PopoverContentMaker makeContent_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);

    std::optional<ModuleKind> openKind_;
    std::unique_ptr<PopoverWindow, WindowDeleter> popover_;
    std::optional<Opened> opened_;
    PopoverToggleGuard toggleGuard_;
    bool isClosing_ = false;
    bool closingRecords_ = true;
    std::shared_ptr<SidePanelAnchors> sidePanelAnchors_;
    std::optional<Rect> anchorRect_;
};

}  // namespace varnel
