/*
 * Sizes the fixed-height blocks and groups of day panel cards for the stack layout and builds text
 * blocks from wrapped lines. A block's height is rounded up with a small tolerance wherever it is
 * reported, so the widget height, the stack item and the size hint agree. wrappedTextBlock wraps
 * the text once, keeps the lines in the drawing function and makes the block as tall as those
 * lines.
 */
#include "UI/Qt/Weather/DayPanelBlock.h"

#include <cmath>
#include "UI/Dropdown/TextLines.h"
#include "UI/Qt/WidgetMeasurer.h"

namespace varnel {

DayPanelBlock::DayPanelBlock(double height, Draw draw, const std::string& accessibleName, QWidget* parent)
    : CanvasWidget(parent), height_(height), draw_(std::move(draw)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Subtracting 1e-6 before rounding up stops float noise adding a point: 40.0000001 gives 40,
    // while 40.3 gives 41.
    setFixedHeight(static_cast<int>(std::ceil(height_ - 1e-6)));
    setAccessibleName(QString::fromStdString(accessibleName));
}

StackItem DayPanelBlock::stackItem() const {
    StackItem item = StackItem::fixed({contentWidth, std::ceil(height_ - 1e-6)});
    item.fillsCrossAxis = true;
    return item;
}

QSize DayPanelBlock::sizeHint() const {
    return {static_cast<int>(contentWidth), static_cast<int>(std::ceil(height_ - 1e-6))};
}

StackItem DayPanelGroup::stackItem() const {
    // A group's height comes from its layout's size hint, so it changes with whatever the maker
    // put in the layout.
    StackItem item =
        StackItem::fixed({DayPanelBlock::contentWidth, static_cast<double>(sizeHint().height())});
    item.fillsCrossAxis = true;
    return item;
}

DayPanelBlock* wrappedTextBlock(const std::string& text, FontSpec font, AdaptiveColor color, double width,
                                bool centred) {
    const TextMeasurer& measurer = widgetMeasurer();
    // The small allowance lets a line whose measured width equals `width` within rounding stay on
    // one line.
    std::vector<std::string> lines = wrappedLines(text, width + 1e-6, font, measurer);
    const double line = measurer.lineHeight(font);
    // Empty text still gets one line of height: zero lines with a line height of 18 give 18.
    const double height = std::max<double>(1, static_cast<double>(lines.size())) * line;
    return new DayPanelBlock(
        height,
        [lines = std::move(lines), font, color, line, centred](Canvas& canvas, Size size,
                                                               AppearanceVariant appearance, double) {
            double y = 0;
            for (const std::string& each : lines) {
                // Centred lines are measured again at each draw; leading-edge lines start at x 0.
                const double x = centred ? (size.width - widgetMeasurer().advance(each, font)) / 2 : 0;
                canvas.drawText(each, Point{x, y}, font, color.resolve(appearance));
                y += line;
            }
        },
        text);
}

}  // namespace varnel
