/*
 * Lays out a headline figure with an optional unit beside it. `setValue` changes only the figure;
 * the unit text stays as constructed, and `unit_` stays null when no unit was given.
 */
#include "UI/Qt/Dropdown/HeroValue.h"

#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

HeroValue::HeroValue(std::string value, std::optional<LabelText> unit, AdaptiveColor color, QWidget* parent)
    : QWidget(parent) {
    auto* row = StackBox::row(2, StackAlignment::firstBaseline, this);
    value_ = new DropdownText(std::move(value), VNFont::hero, color, this);
    row->addWidget(value_);
    if (unit) {
        unit_ = new DropdownText(unit->text, VNFont::heroUnit, VNColor::textSecondary, this);
        row->addWidget(unit_);
    }
}

void HeroValue::setValue(std::string value) {
    // The same figure changes nothing: no repaint, no layout.
    if (value == value_->text()) return;
    value_->setText(std::move(value));
    // Invalidating makes the row measure the new figure's width again; a widget without a layout
    // just skips this step.
    if (layout()) layout()->invalidate();
}

}  // namespace varnel
