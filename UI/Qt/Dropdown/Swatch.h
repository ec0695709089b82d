#pragma once

#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

/// The colour a row stands for in a chart or bar: an 8 × 8 point rounded square, corner radius 2.
class Swatch final : public CanvasWidget {
public:
    static constexpr double side = 8;
    static constexpr double radius = 2;

    explicit Swatch(AdaptiveColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {8, 8}; }

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    AdaptiveColor color_;
};

}  // namespace varnel
