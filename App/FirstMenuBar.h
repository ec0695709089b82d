#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UI/MenuBar/BarRoundModel.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

class CanvasFactory;
class Executor;
class MenuBarRenderer;
class QtStripHost;
class QtSymbolImages;
class QtTextMeasurer;
class StatusItemGroup;
class StatusItemPresenter;

/// The round model of the first road: the CPU and memory pictures built straight from their view
/// models (the module symbol and the used share in whole percent) until the snapshot building of
/// the sampled modules takes over; other modules draw an empty picture.
class ViewModelBarRound final : public BarRoundModel {
public:
    explicit ViewModelBarRound(const DashboardModel& model) : model_(model) {}
    BarPrecision barPrecision() const override { return model_.preferences.barPrecision(); }
    bool showsBarDot() const override { return model_.updates.showsBarDot(); }
    MenuBarSnapshot makeSnapshot(ModuleKind kind, const MenuBarConfiguration& config, int scale,
                                 MenuBarStabilizer& stabilizer) const override;

private:
    const DashboardModel& model_;
};

/// The status items of the first road: one item per visible module in the Qt strip host, drawn by
/// the status item group from the view models. Main thread only.
class FirstMenuBar {
public:
    FirstMenuBar(DashboardModel& model, Executor& main, std::string snapshotFile);
    ~FirstMenuBar();
    FirstMenuBar(const FirstMenuBar&) = delete;
    FirstMenuBar& operator=(const FirstMenuBar&) = delete;

    /// One redraw round over every item.
    void updateAll();
    QtStripHost& host() { return *host_; }

private:
    DashboardModel& model_;
    std::unique_ptr<QtTextMeasurer> measurer_;
    std::unique_ptr<QtSymbolImages> symbols_;
    std::unique_ptr<CanvasFactory> canvases_;
    std::unique_ptr<MenuBarRenderer> renderer_;
    std::unique_ptr<QtStripHost> host_;
    std::unique_ptr<StatusItemGroup> group_;
    std::shared_ptr<const ViewModelBarRound> round_;
};

}  // namespace varnel
