#include "UI/Qt/Dropdown/Divider.h"

#include "UI/Drawing/CanvasPath.h"
#include "UI/Values/AppearanceVariant.h"

namespace varnel {

Divider::Divider(double opacity, QWidget* parent) : CanvasWidget(parent), opacity_(opacity) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    // The system separator: black or white at a low opacity, a hairline of one point.
    const bool dark = isDark(appearance);
    Color color = dark ? Color::white(0.16) : Color::black(0.1);
    color.alpha *= opacity_;
    CanvasPath line;
    line.addRect({0, 0, size.width, 1});
    canvas.setFillColor(color);
    canvas.fillPath(line);
}

}  // namespace varnel
