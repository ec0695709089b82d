#pragma once

#include "UI/Qt/Dropdown/CanvasWidget.h"

namespace varnel {

/// The icon of the other-traffic row: a rounded rectangle of radius 4 filled with `VNColor.track`, with
/// the "ellipsis" symbol at 8 points in `VNColor.textSecondary` centred on it; 16 × 16 points. Hidden
/// from assistive technology, so the row is read by its text. Main thread.
class OtherTrafficIcon final : public CanvasWidget {
public:
    explicit OtherTrafficIcon(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;
};

}  // namespace varnel
