#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "Foundation/Observed.h"
#include "UI/Settings/ArrangeDragSession.h"
#include "UI/Settings/BarArrangeModel.h"
#include "UI/Settings/PendingTurnOn.h"
#include "UI/Settings/PickerRow.h"
#include "UI/Values/BarMode.h"

namespace varnel {

class DashboardModel;
class MenuBarRenderer;

/// A checkbox of the notch section: a module of the combined item and whether the combined item
/// keeps it on screens with a notch.
struct NotchRow {
    ModuleKind kind = ModuleKind::cpu;
    std::string title;
    bool isOn = false;
    bool isEnabled = true;
    friend bool operator==(const NotchRow&, const NotchRow&) = default;
};

/// One list of "Order with lists": its title (none for the single list of the per-module mode),
/// its modules in stored order, the text shown when it is empty, and the title of its rows' menu
/// entry (none: no menu).
struct OrderGroup {
    std::optional<std::string> title;
    /// The `isApart` of the group's entries in combined mode; none for the single list.
    std::optional<bool> apart;
    std::vector<ModuleKind> kinds;
    std::string emptyText;
    std::optional<std::string> menuTitle;
    friend bool operator==(const OrderGroup&, const OrderGroup&) = default;
};

/// What the Menu Bar page shows now, section by section.
struct ModulesPaneContent {
    std::string navigationTitle;
    PickerRow<BarMode> mode;
    std::string modeFooter;

    std::string previewHeader;
    /// The "With a notch" row: combined, two or more combined modules, fewer of them kept on a
    /// notched screen.
    bool showsNotchRow = false;
    std::string notchRowLabel;
    std::string instruction;
    /// Why the items are in the program's own strip rather than the desktop's panel; none while the
    /// panel shows them (or there is none).
    std::optional<std::string> panelNote;
    std::optional<std::string> combinedHint;
    std::optional<std::string> footprint;
    /// Shown in the warning colour.
    std::optional<std::string> footprintWarning;

    std::string trayHeader;
    std::string trayFooter;

    /// The notch section: combined with two or more combined modules.
    bool showsNotchSection = false;
    std::string notchHeader;
    std::vector<NotchRow> notchRows;
    std::string notchFooter;

    std::string listsTitle;
    std::vector<OrderGroup> groups;
    std::string listsFooter;

    friend bool operator==(const ModulesPaneContent&, const ModulesPaneContent&) = default;
};

/// The Menu Bar page without its widgets: its content from the preferences, the page's view state
/// (the drag session shared by the strip and the tray, the pending turn-on) and the page's own
/// operations. Main thread; `model`, `previewData` and `renderer` outlive it.
class ModulesPaneModel {
public:
    ModulesPaneModel(DashboardModel& model, DashboardModel& previewData, MenuBarRenderer& renderer);

    DashboardModel& dashboard() const noexcept { return model_; }
    DashboardModel& previewData() const noexcept { return previewData_; }
    ArrangeDragSession& session() noexcept { return session_; }
    BarArrangeModel& arrangement() noexcept { return arrangement_; }

    /// Reads the preferences (and the footprint's pictures) observably.
    ModulesPaneContent content() const;

    void setBarMode(BarMode mode);
    void setNotchModule(ModuleKind kind, bool shown);
    /// A drag within a list: in the single list the entries move over the whole stored list (stored
    /// back through `modules`); in a group of the combined lists only among that group's places.
    void moveInList(std::optional<bool> apart, const std::set<std::size_t>& fromOffsets,
                    std::size_t toOffset);
    /// The group menu's entry: flips the module's `isApart`.
    void switchGroup(ModuleKind kind);

    const std::optional<PendingTurnOn>& pending() const { return pending_.get(); }
    Observed<std::optional<PendingTurnOn>>& pendingSlot() noexcept { return pending_; }
    /// The alert's title and message for what is pending (empty when nothing is).
    std::string alertTitle() const;
    std::string alertMessage() const;
    /// "Turn On": places the pending module where it was dropped; the alert is then dismissed.
    void confirmTurnOn();
    /// Any dismissal of the alert.
    void dismissAlert();

private:
    DashboardModel& model_;
    DashboardModel& previewData_;
    MenuBarRenderer& renderer_;
    ArrangeDragSession session_;
    Observed<std::optional<PendingTurnOn>> pending_;
    BarArrangeModel arrangement_;
};

}  // namespace varnel
