#pragma once

#include <memory>
#include <optional>
#include <string>

#include "UI/ViewModels/DashboardModel.h"

class QObject;

namespace varnel {

class CanvasFactory;
class DashboardBarModel;
class Defaults;
class Executor;
class MenuBarController;
class MenuBarRenderer;
class NotchWatcher;
class NotificationCenter;
class QtMenuBarInput;
class QtStripHost;
class QtSymbolImages;
class QtTextMeasurer;

/// The status items in the Qt strip host: the menu bar controller lays them out from the
/// preferences and the visible modules (per module or combined, the notch subset on notched
/// screens), keeps their places in `positions` (none: no saved places) and adopts Ctrl+dragged
/// orders; its status item group draws them from the snapshots the dashboard model's view models
/// give (`DashboardBarModel`). Main thread only; the dashboard model and `positions` must outlive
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
    QtStripHost& host() { return *host_; }
    MenuBarController& controller() { return *controller_; }

private:
    std::unique_ptr<QtTextMeasurer> measurer_;
    std::unique_ptr<QtSymbolImages> symbols_;
    std::unique_ptr<CanvasFactory> canvases_;
    std::unique_ptr<MenuBarRenderer> renderer_;
    void relayout();

    const DashboardModel& model_;
    std::unique_ptr<QtStripHost> host_;
    // The group keeps the round model only weakly (a held round runs later): this keeps it alive
    // for as long as the items are drawn.
    std::shared_ptr<const DashboardBarModel> round_;
    std::unique_ptr<NotificationCenter> center_;
    std::unique_ptr<QtMenuBarInput> input_;
    std::unique_ptr<NotchWatcher> notch_;
    std::unique_ptr<MenuBarController> controller_;
    std::unique_ptr<QObject> context_;
};

}  // namespace varnel
