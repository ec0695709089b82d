#pragma once

#include <QWidget>
#include "UI/Drawing/Canvas.h"
#include "UI/Drawing/Geometry.h"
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
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    /// Device pixels per point of the paint in progress (for images drawn in `draw`).
    double paintScale() const noexcept { return paintScale_; }

private:
    double paintScale_ = 1;
};

}  // namespace varnel
