#pragma once

#include "UI/Qt/Dropdown/CanvasWidget.h"

namespace varnel {

/// A horizontal hairline across the width it is offered, in the separator colour at `opacity`.
/// Main thread.
class Divider final : public CanvasWidget {
public:
    explicit Divider(double opacity = 1, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {1, 1}; }

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    double opacity_;
};

}  // namespace varnel
