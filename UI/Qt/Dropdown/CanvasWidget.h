#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/Canvas.h"
#include "UI/Drawing/Geometry.h"
#include "UI/Qt/QtCanvas.h"
#include "UI/Values/AppearanceVariant.h"

namespace varnel {

/// A widget that draws itself on the Qt canvas (points at 72 dpi, the measurer's widths) into a bitmap
/// at the paint device's pixel ratio, in the appearance of `appearanceOf`. Main thread.
class CanvasWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    /// Draws the widget in a box of `size` points with its top-left corner at 0, 0.
    virtual void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const = 0;
    /// A picture of the whole widget at `size` points and `scale` that lies under what `draw` draws,
    /// copied row by row into the part repainted before `draw` runs; none by default.
    virtual const Bitmap* backdrop(Size size, double scale, AppearanceVariant appearance) const;
    /// Whether the widget draws nothing at all now (no backdrop either): its repaint is skipped.
    virtual bool isBlank() const { return false; }
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    /// Device pixels per point of the paint in progress (for images drawn in `draw`).
    double paintScale() const noexcept { return paintScale_; }
    /// Shapes taller than this many device pixel rows are drawn by the project's own raster (see
    /// QtCanvas::setOwnRasterAbove); so must pictures be that `draw` prepares itself.
    static constexpr int ownRasterRows = widgetRasterRows;

private:
    double paintScale_ = 1;
};

/// A picture of a whole canvas widget kept for its size, scale and appearance, drawn again when one
/// of them changed or its owner forgot it: what lies under a widget's changing parts (a card's
/// panel, a ring's track), given as its backdrop. Main thread.
class KeptPicture {
public:
    /// The picture, drawn by `draw` on a canvas of `size` points at `scale` when not kept; none when
    /// no picture of that size can be made.
    const Bitmap* get(Size size, double scale, AppearanceVariant appearance,
                      const std::function<void(Canvas&)>& draw) const;
    void forget() noexcept { bitmap_.reset(); }

private:
    mutable std::optional<Bitmap> bitmap_;
    mutable Size size_;
    mutable AppearanceVariant appearance_ = AppearanceVariant::light;
};

}  // namespace varnel
