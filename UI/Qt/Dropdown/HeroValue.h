#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include "UI/Dropdown/LabelText.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

class DropdownText;

/// A card's large headline figure: `value` (verbatim) in `VNFont.hero` and `color`, then, when
/// present, `unit` in `VNFont.heroUnit` and `VNColor.textSecondary`, 2 points apart on the first
/// baseline, each on one line. Main thread.
class HeroValue final : public QWidget {
public:
    HeroValue(std::string value, std::optional<LabelText> unit, AdaptiveColor color,
              QWidget* parent = nullptr);

    void setValue(std::string value);
    DropdownText* valueText() const noexcept { return value_; }
    /// None without a unit.
    DropdownText* unitText() const noexcept { return unit_; }

private:
    DropdownText* value_ = nullptr;
    DropdownText* unit_ = nullptr;
};

}  // namespace varnel
