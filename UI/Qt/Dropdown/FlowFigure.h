#pragma once

#include <QWidget>
#include "UI/Drawing/FontSpec.h"
#include "UI/Dropdown/FlowFigureContent.h"

namespace varnel {

class DropdownText;

/// A headline rate: a label of the title and its symbol in `VNFont.section` and the figure's colour,
/// and under it, 2 points lower, the value in a rounded 24-point semibold font with tabular digits in
/// the primary text colour. Main thread.
class FlowFigure final : public QWidget {
public:
    /// The rounded 24-point semibold font of the value.
    static const FontSpec valueFont;

    explicit FlowFigure(const FlowFigureContent& content, QWidget* parent = nullptr);

    /// Shows `content` when it differs from the content shown only in its value, repainting only the
    /// value; false, and nothing changed, otherwise.
    bool updateValue(const FlowFigureContent& content);

    DropdownText* titleText() const noexcept { return title_; }
    DropdownText* valueText() const noexcept { return value_; }

private:
    FlowFigureContent content_;
    DropdownText* title_ = nullptr;
    DropdownText* value_ = nullptr;
};

}  // namespace varnel
