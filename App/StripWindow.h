#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "UI/ViewModels/DashboardModel.h"

class QAction;

namespace varnel {

class MenuBarRenderer;
class CanvasFactory;
class QtSymbolImages;
class QtTextMeasurer;

/// Stand-in for the status bar until the status item host is wired: a frameless, always-on-top
/// strip 24 pt high across the top of the primary screen, with one picture per visible CPU and
/// memory module drawn right to left at its true width (scale-2 images) beside a simulated item of
/// another application (a clock). With VARNEL_STRIP_SNAPSHOT=<file> set, the strip is saved as a
/// PNG every 5 s. Main thread only.
class StripWindow final : public QWidget {
public:
    static constexpr int height = 24;
    StripWindow(DashboardModel& model, const std::vector<QAction*>& actions);
    ~StripWindow() override;

    /// Rebuilds every item's picture from the view models and repaints.
    void updateAll();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void saveSnapshot();

    DashboardModel& model_;
    std::unique_ptr<QtTextMeasurer> measurer_;
    std::unique_ptr<QtSymbolImages> symbols_;
    std::unique_ptr<CanvasFactory> canvases_;
    std::unique_ptr<MenuBarRenderer> renderer_;
    std::vector<QImage> items_;  // right to left
    QTimer snapshotTimer_;
    QString snapshotFile_;
};

}  // namespace varnel
