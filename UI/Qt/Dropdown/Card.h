#pragma once

#include <optional>
#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Dropdown/LabelText.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"

namespace varnel {

class DropdownText;
class StackBox;

/// The band just inside the edge of a rectangle with corners of `radius`, `width` wide, as one path
/// to fill by winding: the rounded rectangle and, the other way round, the one inset by `width`.
CanvasPath roundedBand(Rect rect, double radius, double width);

/// The titled, rounded panel of one dropdown card: a column aligned to the leading edge, 8 points
/// between its children: a title row when there is a title (the title in `VNFont.section`,
/// `VNColor.textSecondary`, on the first baseline with `trailing` after a flexible space of at least
/// 8 points), then the contents. 12 points of padding on every side; the full width it is offered; a
/// `VNColor.cardFill` rounded rectangle of radius 14 with a 0.5-point `VNColor.cardStroke` border
/// just inside its edge. Main thread.
class Card final : public CanvasWidget {
public:
    /// `title` none: no title row (and `trailing` is not shown). The card takes `trailing`.
    explicit Card(std::optional<LabelText> title, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    /// Appends a child to the contents; the card takes it.
    void addContent(QWidget* content);

    /// The title's widget, when the card has a title.
    DropdownText* titleText() const noexcept { return title_; }
    /// The column holding title row and contents.
    StackBox* column() const noexcept { return column_; }

    bool hasHeightForWidth() const override { return false; }

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;
    const Bitmap* backdrop(Size size, double scale, AppearanceVariant appearance) const override;

private:
    static void drawPanel(Canvas& canvas, Size size, AppearanceVariant appearance);

    DropdownText* title_ = nullptr;
    StackBox* column_ = nullptr;
    // The panel at the size, scale and appearance it was last painted in.
    KeptPicture panel_;
};

}  // namespace varnel
