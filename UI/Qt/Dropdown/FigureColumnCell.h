#pragma once

#include <string>
#include "UI/Dropdown/FigureColumns.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Qt/Dropdown/StackChild.h"

namespace varnel {

/// One cell of figure columns: `text` at the trailing edge of a cell as wide as
/// `FigureColumnWidths::cellWidth` says (the widest template, both titles, its own text), on one
/// line, never shrunk. A header cell draws in `VNFont.caption`, a value cell in `VNFont.value`; the
/// colour is the given one, else the primary text colour. Main thread.
class FigureColumnCell final : public CanvasWidget, public StackChild {
public:
    FigureColumnCell(FigureColumns columns, std::string text, bool isHeader,
                     std::optional<AdaptiveColor> color = std::nullopt, QWidget* parent = nullptr);

    void setText(std::string text);
    const std::string& text() const noexcept { return text_; }
    /// The cell's width in points, unrounded.
    double cellWidth() const;

    StackItem stackItem() const override;
    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    FigureColumns columns_;
    std::string text_;
    bool isHeader_;
    std::optional<AdaptiveColor> color_;
};

}  // namespace varnel
