#pragma once

#include <memory>
#include <optional>
#include <string>

#include "App/StatusItems/MenuBarStack.h"
#include "UI/ViewModels/DashboardModel.h"

class QObject;

namespace varnel {

class BarRoundAdapter;
class Defaults;
class Executor;
class MenuBarController;
class NotchWatcher;
class NotificationCenter;
class QtStripHost;

/// The status items in the Qt strip host: the menu bar controller lays them out from the
/// preferences and the visible modules (per module or combined, the notch subset on notched
/// screens), keeps their places in `positions` (none: no saved places) and adopts Ctrl+dragged
/// orders; its status item group draws them from the snapshots the dashboard model's view models
/// give (`BarRoundAdapter`). Main thread only; the dashboard model and `positions` must outlive
/// this object.
class FirstMenuBar {
public:
    /// `assumeNotch`: the notch state to keep whatever the screens are; none follows the screens.
    FirstMenuBar(const DashboardModel& model, Executor& main, std::string snapshotFile,
                 Defaults* positions = nullptr, bool logsClicks = false,
                 std::optional<bool> assumeNotch = std::nullopt);
    ~FirstMenuBar();
    FirstMenuBar(const FirstMenuBar&) = delete;
    FirstMenuBar& operator=(const FirstMenuBar&) = delete;

    /// Lays the items out again when the wanted items changed, then one redraw round over every
    /// item.
    void updateAll();
    QtStripHost& host() { return *bar_.host; }
    MenuBarController& controller() { return *bar_.controller; }

private:
    void relayout();

    const DashboardModel& model_;
    // The group keeps the round model only weakly (a held round runs later): this keeps it alive
    // for as long as the items are drawn.
    std::shared_ptr<const BarRoundAdapter> round_;
    std::unique_ptr<NotificationCenter> center_;
    MenuBarStack bar_;
    std::unique_ptr<NotchWatcher> notch_;
    std::unique_ptr<QObject> context_;
};

}  // namespace varnel
