#pragma once

#include "UI/Qt/Dropdown/CanvasWidget.h"

namespace varnel {

/// The selection mark of a dropdown row: while selected, a `VNColor.track` rounded rectangle of radius 8
/// exactly behind the view it holds; nothing otherwise. Main thread.
class SelectionBackground final : public CanvasWidget {
public:
    explicit SelectionBackground(bool selected, QWidget* parent = nullptr);

    bool isSelected() const noexcept { return selected_; }
    void setSelected(bool selected);

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    bool selected_;
};

/// Puts `view` on a selection mark: a SelectionBackground as large as the view, holding it.
SelectionBackground* vnSelected(QWidget* view, bool selected);

}  // namespace varnel
