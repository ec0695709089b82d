#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>
#include "UI/Dropdown/LabelText.h"
#include "UI/Qt/Dropdown/StackChild.h"
#include "UI/Values/ColorPair.h"

class QResizeEvent;

namespace varnel {

class DropdownText;
class Swatch;

/// A label on the left and a figure on the right, vertically centred: an optional 8-point swatch and
/// 5 points of space, `label` in `VNFont.label` and `VNColor.textSecondary` (priority 1), a flexible
/// space of at least 6 points, `value` (verbatim) in `VNFont.value` and the primary text colour
/// (priority 2). When the label and the figure do not both fit on one line, the row takes two: the
/// label (and swatch) on the first, the figure on the second against the trailing edge, so that
/// both read in full. Only a label wider than the whole row is shortened then. Main thread.
class MetricRow final : public QWidget, public StackChild {
public:
    MetricRow(LabelText label, std::string value, std::optional<AdaptiveColor> swatch = std::nullopt,
              QWidget* parent = nullptr);

    void setValue(std::string value);
    DropdownText* labelText() const noexcept { return label_; }
    DropdownText* valueText() const noexcept { return value_; }
    /// None without a swatch.
    Swatch* swatch() const noexcept { return swatch_; }
    /// Whether the figure sits on a second line at the row's present width.
    bool isWrapped() const;

    StackItem stackItem() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    /// Places the swatch, label and figure in a row of `size` (on one line or two).
    void place(QSize size);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The label line's children (swatch, gap, label) and, on one line, the space and the figure.
    std::vector<StackItem> lineItems(bool withValue) const;
    double oneLineWidth() const;
    bool wrapsAt(int width) const;

    Swatch* swatch_ = nullptr;
    DropdownText* label_ = nullptr;
    DropdownText* value_ = nullptr;
    // What the last measure told the enclosing stack, so that a new width that changes the number of
    // lines asks for a new layout.
    mutable bool measuredWrapped_ = false;
};

}  // namespace varnel
