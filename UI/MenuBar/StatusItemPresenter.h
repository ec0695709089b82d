#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include "Foundation/Executor.h"
#include "UI/Drawing/Bitmap.h"
#include "UI/MenuBar/AppearanceCoalescer.h"
#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/MenuBar/MenuBarSnapshot.h"
#include "UI/MenuBar/MenuBarStabilizer.h"
#include "UI/MenuBar/StatusBarHost.h"

namespace varnel {

/// Shows one module's picture in a status item of its own: one content layer in the item's button,
/// the item's length kept in step with the picture (growing at once, shrinking only by 4 pt or
/// more), the button's accessibility label, and a redraw of its own when the button switches
/// between light and dark. Keeps the module's stabilizer and the snapshot it drew last, which the
/// status item group reads to decide what to redraw.
///
/// Main thread only. The host, the renderer and the main executor must outlive the presenter; the
/// presenter does not remove its item (the menu bar controller owns it) but takes its appearance
/// handler away when it goes.
class StatusItemPresenter {
public:
    /// The redraw interval of the Steady precision.
    static constexpr Duration stableMinimumInterval = std::chrono::seconds(6);
    /// The length hysteresis: an item shrinks only when its picture is at least this much narrower.
    static constexpr double shrinkThreshold = 4;

    /// Sets the presenter up on `item`: with a button, one content layer and the observation of
    /// the button's appearance; without one, nothing.
    StatusItemPresenter(StatusBarHost& host, StatusItemID item, MenuBarRenderer& renderer, Executor& main);
    ~StatusItemPresenter();
    StatusItemPresenter(const StatusItemPresenter&) = delete;
    StatusItemPresenter& operator=(const StatusItemPresenter&) = delete;

    StatusItemID item() const noexcept { return item_; }

    /// Draws `snapshot` for the light or dark appearance into the layer, in one host batch, then
    /// updates the length, the label (only when its text changed) and the bookkeeping.
    void draw(const MenuBarSnapshot& snapshot, bool dark);

    /// Whether the button shows the dark appearance; false without a button.
    bool isDark() const;
    /// The accessibility label of `current`; none before the first drawing.
    std::optional<std::string> currentLabel() const;

    /// The snapshot drawn last; none before the first drawing.
    const std::optional<MenuBarSnapshot>& current() const noexcept { return current_; }
    /// The appearance of the last drawing; none before it.
    std::optional<bool> renderedDark() const noexcept { return renderedDark_; }
    /// The accessibility label last given to the button.
    const std::optional<std::string>& shownLabel() const noexcept { return shownLabel_; }
    /// The continuous-clock instant of the last drawing.
    std::optional<ContinuousInstant> lastDraw() const noexcept { return lastDraw_; }

    /// Drawings made, layer frame or scale changes, and item length changes.
    int drawCount() const noexcept { return drawCount_; }
    int geometryCount() const noexcept { return geometryCount_; }
    int lengthCount() const noexcept { return lengthCount_; }
    /// The appearance coalescer; none until the first appearance change.
    const AppearanceCoalescer* appearance() const noexcept { return appearance_.get(); }

    /// The module's stabilizer, at first Steady; the status item group sets its precision before
    /// every snapshot it builds with it.
    MenuBarStabilizer stabilizer{BarPrecision::stable};

private:
    void appearanceChanged();
    void redrawForAppearance();

    StatusBarHost& host_;
    StatusItemID item_;
    MenuBarRenderer& renderer_;
    Executor& main_;
    bool hasButton_ = false;
    // The layer's frame and contents scale as last set; none before the first drawing.
    std::optional<Rect> layerFrame_;
    double layerScale_ = 0;
    // The picture's pixels, reused from drawing to drawing.
    Bitmap image_;
    std::optional<MenuBarSnapshot> current_;
    std::optional<bool> renderedDark_;
    std::optional<std::string> shownLabel_;
    std::optional<ContinuousInstant> lastDraw_;
    std::unique_ptr<AppearanceCoalescer> appearance_;
    int drawCount_ = 0;
    int geometryCount_ = 0;
    int lengthCount_ = 0;
};

}  // namespace varnel
