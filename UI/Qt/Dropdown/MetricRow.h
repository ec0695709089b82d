#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include "UI/Dropdown/LabelText.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

class DropdownText;
class Swatch;

/// A label on the left and a figure on the right, vertically centred: an optional 8-point swatch and
/// 5 points of space, `label` in `VNFont.label` and `VNColor.textSecondary` (priority 1), a flexible
/// space of at least 6 points, `value` (verbatim) in `VNFont.value` and the primary text colour
/// (priority 2). Too narrow, the label is shortened before the value. Main thread.
class MetricRow final : public QWidget {
public:
    MetricRow(LabelText label, std::string value, std::optional<AdaptiveColor> swatch = std::nullopt,
              QWidget* parent = nullptr);

    void setValue(std::string value);
    DropdownText* labelText() const noexcept { return label_; }
    DropdownText* valueText() const noexcept { return value_; }
    /// None without a swatch.
    Swatch* swatch() const noexcept { return swatch_; }

private:
    Swatch* swatch_ = nullptr;
    DropdownText* label_ = nullptr;
    DropdownText* value_ = nullptr;
};

}  // namespace varnel
