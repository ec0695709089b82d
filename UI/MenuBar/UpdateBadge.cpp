#include "UI/MenuBar/UpdateBadge.h"

namespace varnel::UpdateBadge {

void draw(Canvas& canvas, Rect bounds, Color color) {
    // The y-up rectangle mirrored into the canvas's y-down space over the bounds: y' = minY + maxY − y.
    const Rect up = rect(bounds);
    canvas.save();
    canvas.setFillColor(color);
    canvas.fillPath(
        CanvasPath().addEllipse({up.x, bounds.y + bounds.maxY() - up.maxY(), up.width, up.height}));
    canvas.restore();
}

}  // namespace varnel::UpdateBadge
