#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "App/Settings/SettingsKeys.h"
#include "App/StatusItems/BarItemID.h"
#include "App/StatusItems/BarOnScreenReport.h"
#include "App/StatusItems/MenuBarInput.h"
#include "App/StatusItems/ScreenOrderWatcher.h"
#include "Foundation/Defaults.h"
#include "Foundation/Diagnostics.h"
#include "Foundation/NotificationCenter.h"
#include "UI/MenuBar/BarItemSpec.h"
#include "UI/MenuBar/ClosureMenuItem.h"
#include "UI/MenuBar/StatusBarHost.h"
#include "UI/Values/ModuleSettings.h"
#include "UI/Values/VNActions.h"

namespace varnel {

class CombinedItemPresenter;
class Executor;
class MenuBarRenderer;
class StatusItemGroup;
class StatusItemPresenter;
class UpdatesViewModel;

/// Owns the application's status items: one per module, one combined item showing several, or a
/// mix. It turns a wanted `Layout` into live items of the status bar host, keeps each item's place
/// across rebuilds and launches through autosave names and the saved positions the host reads from
/// `positions` ("NSStatusItem Preferred Position " + name), hands the presenters to the status item
/// group that draws them, highlights the combined item's open module, reads the items' places for
/// the order watcher and the on-screen report, adopts an order the user dragged, and handles the
/// items' clicks.
///
/// Geometry questions (`isStatusItemPoint`, `buttonFrameOnScreen`, `ClickInfo`) are answered in the
/// y-up screen space (`ScreenSpace`): origin at the primary screen's bottom left.
///
/// Main thread only. The host, input, renderer, main executor and centre must outlive it.
class MenuBarController {
public:
    /// The wanted items, compared field by field.
    struct Layout {
        /// Left to right; ids unique (a module listed twice keeps its first place).
        std::vector<BarItemSpec> items;
        /// The visible modules' settings; the first entry of a kind wins.
        std::vector<ModuleSettings> settings;
        /// Every module the combined item stands for, also those a notched screen keeps out of
        /// it; empty without a combined spec.
        std::vector<ModuleKind> combinedAll;
        friend bool operator==(const Layout&, const Layout&) = default;
    };

    /// One live item.
    struct Entry {
        BarItemID id;
        std::vector<ModuleKind> modules;
        StatusItemID item = 0;
        std::shared_ptr<StatusItemPresenter> single;
        std::shared_ptr<CombinedItemPresenter> combined;
    };

    /// What the click log says of the event around a combined-item click; rectangles and points in
    /// y-up screen space.
    struct ClickInfo {
        bool isMouseEvent = false;
        std::optional<double> age;
        Point mouse;
        std::optional<Rect> mouseScreen;
        std::optional<Rect> buttonFrame;
        std::optional<Rect> buttonScreen;
    };

    /// The button that anchors a module's dropdown and the module's zone in the button's
    /// coordinates (origin top left, y down), none for a module's own item.
    struct ItemFrame {
        StatusItemID button = 0;
        std::optional<Rect> zone;
        friend bool operator==(const ItemFrame&, const ItemFrame&) = default;
    };

    /// The name an item gets just before it is removed (not built from the prefix).
    static constexpr std::string_view retiredName = "Varnel.retired";
    /// The prefix of the keys of saved positions.
    static constexpr std::string_view positionKeyPrefix = SettingsKeys::statusItemPosition.name;
    /// Points of slack above and below a button that still count as on it.
    static constexpr double hitSlop = 8;

    /// `positions` may be null: then no autosave name is set and no key is read or written.
    /// The click lines go to `diagnostics` when `logsClicks` is on.
    MenuBarController(StatusBarHost& host, MenuBarInput& input, MenuBarRenderer& renderer, Executor& main,
                      NotificationCenter& center, Defaults* positions, bool logsClicks, std::string prefix,
                      Diagnostics diagnostics);
    ~MenuBarController();
    MenuBarController(const MenuBarController&) = delete;
    MenuBarController& operator=(const MenuBarController&) = delete;

    /// Makes the live items follow `layout`; true when items were rebuilt or any item's module list
    /// changed (the caller then closes an open dropdown).
    bool apply(const Layout& layout);
    /// Adopts an order the user dragged: rewrites the saved positions, reorders the entries and
    /// reports `modules` through `onUserReorder`.
    void adoptOrder(const std::vector<BarItemID>& order, const std::vector<ModuleKind>& modules);
    /// Highlights `kind` in the combined item (none, or a module outside it: no highlight).
    void setActive(std::optional<ModuleKind> kind);

    std::set<ModuleKind> shownModules() const;
    /// The modules of the combined dropdown that contains `kind`; none when no combined item
    /// stands for it.
    std::optional<std::vector<ModuleKind>> dropdownModules(ModuleKind kind) const;
    std::optional<ScreenOrderWatcher::Bar> readBar() const;
    void showBarReport(const std::optional<ScreenOrderWatcher::Bar>& bar);
    std::vector<BarItemID> itemIDs() const;
    const std::vector<Entry>& entries() const noexcept { return entries_; }
    const std::optional<Layout>& layout() const noexcept { return layout_; }

    // Clicks and hit testing.

    /// The click of item `item`'s button, as the host delivers it.
    void clicked(StatusItemID item, const StatusClick& click);
    /// A click (`module` none) or an accessibility press (`module` given) on the combined item. A
    /// click opens the module whose zone lies under the click's own x, as the host delivers it; an
    /// accessibility press its module.
    void handleCombinedClick(StatusItemID item, std::optional<ModuleKind> module,
                             const StatusClick& click = {});
    /// True when `window` is the window of one of the items.
    bool isStatusItemWindow(const void* window) const;
    /// True when `point` (y-up screen space) lies on an item, 8 points of slack above and below.
    bool isStatusItemPoint(Point point) const;
    /// The button and zone that anchor `kind`'s dropdown; none when no item shows it.
    std::optional<ItemFrame> itemFrame(ModuleKind kind) const;
    /// The frame of an item's button on screen (y-up screen space); none when not shown.
    std::optional<Rect> buttonFrameOnScreen(StatusItemID item) const;

    /// The first rectangle that contains `point`, edges included.
    static std::optional<Rect> frameContaining(Point point, const std::vector<Rect>& rects);
    ClickInfo clickInfo(StatusItemID item) const;

    /// The autosave name `id`'s saved position is read under now (its plain name or its "~" twin).
    std::string savedAutosaveName(BarItemID id) const;
    /// The saved position of each item that was in force when the item was created.
    const std::unordered_map<BarItemID, double>& appliedKeys() const noexcept { return appliedKeys_; }
    /// The store of saved positions; none when there is none.
    Defaults* positions() const noexcept { return positions_; }

    std::optional<ModuleKind> activeKind() const noexcept { return activeKind_; }
    std::optional<ModuleKind> lastCombinedKind() const noexcept { return lastCombinedKind_; }

    ScreenOrderWatcher& orderWatcher() noexcept { return *orderWatcher_; }
    BarOnScreenReport& barReport() noexcept { return barReport_; }
    StatusItemGroup& group() noexcept { return *group_; }

    /// Called with the module order after the user dragged items into a new order.
    std::function<void(const std::vector<ModuleKind>&)> onUserReorder;
    /// A plain left click on `kind` (button, zone in button coordinates for the combined item).
    std::function<void(ModuleKind, StatusItemID, std::optional<Rect>)> onClick;
    /// Shows `menu` under the item's button (right click or Control-click).
    std::function<void(StatusItemID, const MenuModel&)> showMenu;
    VNActions actions;
    UpdatesViewModel* updates = nullptr;

private:
    std::string plainName(BarItemID id) const;
    static std::string twinName(const std::string& plain);
    static std::string key(std::string_view name);
    std::string nextAutosaveName(BarItemID id,
                                 const std::unordered_map<BarItemID, std::string>& retired) const;
    std::optional<double> savedPosition(BarItemID id) const;
    Entry makeItem(BarItemID id, const std::string& autosaveName);
    void retireItem(BarItemID id, std::unordered_map<BarItemID, Entry>& live,
                    std::unordered_map<BarItemID, std::string>& retired);
    void updateGroup(const std::vector<ModuleSettings>& settings);
    const Entry* combinedEntry() const;
    const Entry* entryOf(StatusItemID item) const;
    void log(const std::string& line) const;
    void showItemMenu(StatusItemID item, ModuleKind kind);
    bool isMenuClick(const StatusClick& click) const;

    StatusBarHost& host_;
    MenuBarInput& input_;
    MenuBarRenderer& renderer_;
    Executor& main_;
    std::vector<Entry> entries_;
    std::unique_ptr<StatusItemGroup> group_;
    std::optional<Layout> layout_;
    Defaults* positions_;
    std::string prefix_;
    std::unordered_map<BarItemID, double> appliedKeys_;
    std::unordered_map<BarItemID, std::string> liveNames_;
    std::unique_ptr<ScreenOrderWatcher> orderWatcher_;
    std::optional<ModuleKind> lastCombinedKind_;
    std::optional<ModuleKind> activeKind_;
    BarOnScreenReport barReport_;
    bool logsClicks_;
    Diagnostics diagnostics_;
    std::shared_ptr<MenuBarController*> self_;
};

}  // namespace varnel
