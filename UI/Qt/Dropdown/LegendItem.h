#pragma once

#include "UI/Dropdown/LabelText.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Qt/Dropdown/StackChild.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

/// One legend entry: a 6-point filled circle in `color`, 4 points, then the label in `VNFont.caption`
/// and `VNColor.textSecondary`, vertically centred. Main thread.
class LegendItem final : public CanvasWidget {
public:
    LegendItem(LabelText label, AdaptiveColor color, QWidget* parent = nullptr);

    const std::string& label() const noexcept { return label_; }
    AdaptiveColor color() const noexcept { return color_; }

    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    std::string label_;
    AdaptiveColor color_;
};

}  // namespace varnel
