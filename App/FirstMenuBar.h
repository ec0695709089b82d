#pragma once

#include <memory>
#include <string>

#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

class CanvasFactory;
class DashboardBarModel;
class Executor;
class MenuBarRenderer;
class QtStripHost;
class QtSymbolImages;
class QtTextMeasurer;
class StatusItemGroup;

/// The status items of the first road: one item per visible module in the Qt strip host, drawn by
/// the status item group from the snapshots the dashboard model's view models give
/// (`DashboardBarModel`). Main thread only; the dashboard model must outlive this object.
class FirstMenuBar {
public:
    FirstMenuBar(const DashboardModel& model, Executor& main, std::string snapshotFile);
    ~FirstMenuBar();
    FirstMenuBar(const FirstMenuBar&) = delete;
    FirstMenuBar& operator=(const FirstMenuBar&) = delete;

    /// One redraw round over every item.
    void updateAll();
    QtStripHost& host() { return *host_; }

private:
    std::unique_ptr<QtTextMeasurer> measurer_;
    std::unique_ptr<QtSymbolImages> symbols_;
    std::unique_ptr<CanvasFactory> canvases_;
    std::unique_ptr<MenuBarRenderer> renderer_;
    std::unique_ptr<QtStripHost> host_;
    // The group keeps the round model only weakly (a held round runs later): this keeps it alive
    // for as long as the items are drawn.
    std::shared_ptr<const DashboardBarModel> round_;
    std::unique_ptr<StatusItemGroup> group_;
};

}  // namespace varnel
