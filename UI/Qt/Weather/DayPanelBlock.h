#pragma once

#include <functional>
#include <string>
#include "UI/Drawing/FontSpec.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Qt/Dropdown/StackChild.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

/// A part of a day panel card drawn in one piece: a fixed height, the full width of its column, and
/// a drawing function. Assistive technology sees one element named `accessibleName` (none: hidden).
/// Main thread.
class DayPanelBlock final : public CanvasWidget, public StackChild {
public:
    /// Draws in a box of the given size, images made at the given device pixels per point.
    using Draw = std::function<void(Canvas&, Size, AppearanceVariant, double scale)>;

    /// The width of a card's contents in the day panel: the panel's 340 points less the container's and
    /// the card's padding.
    static constexpr double contentWidth = 340 - 2 * 12 - 2 * 12;

    DayPanelBlock(double height, Draw draw, const std::string& accessibleName, QWidget* parent = nullptr);

    /// Draws what the block shows on any canvas (a recording one in tests).
    void drawOn(Canvas& canvas, Size size, AppearanceVariant appearance, double scale) const {
        draw_(canvas, size, appearance, scale);
    }

    StackItem stackItem() const override;
    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override {
        draw_(canvas, size, appearance, paintScale());
    }

private:
    double height_;
    Draw draw_;
};

/// A group of a card's parts under one Qt layout (set by its maker) that fills the width of the card's
/// column, its height its layout's. Main thread.
class DayPanelGroup final : public QWidget, public StackChild {
public:
    using QWidget::QWidget;

    StackItem stackItem() const override;
};

/// `text` wrapped to `width` in `font`, drawn in `color`, centred or from the leading edge: a block as
/// tall as its lines.
DayPanelBlock* wrappedTextBlock(const std::string& text, FontSpec font, AdaptiveColor color, double width,
                                bool centred);

}  // namespace varnel
