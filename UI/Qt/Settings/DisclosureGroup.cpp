/*
 * Keeps the header's checked state and `expanded_` in step. A user toggle fires `toggled`, which
 * runs `setExpanded` and then `onToggle`. A call to `setExpanded` that changes the state also
 * calls `setChecked`, which fires `toggled` again. That second pass finds the states equal and
 * stops, so `onToggle` runs for programmatic changes as well.
 */
#include "UI/Qt/Settings/DisclosureGroup.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Qt/Dropdown/SymbolView.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

DisclosureGroup::DisclosureGroup(std::string title, QWidget* content, QWidget* parent)
    : QWidget(parent),
      header_(new QToolButton),
      chevronRight_(new SymbolView("chevron.right", 10, primaryText, 12)),
      chevronDown_(new SymbolView("chevron.down", 10, primaryText, 12)),
      content_(content) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(4);
    headerRow->addWidget(chevronRight_);
    headerRow->addWidget(chevronDown_);
    header_->setText(QString::fromStdString(title));
    header_->setAutoRaise(true);
    header_->setFont(widgetFont(VNTextStyle::body));
    header_->setCheckable(true);
    headerRow->addWidget(header_);
    headerRow->addStretch(1);
    column->addLayout(headerRow);
    column->addWidget(content_);
    connect(header_, &QToolButton::toggled, this, [this](bool on) {
        setExpanded(on);
        if (onToggle) onToggle(on);
    });
    // The header starts unchecked, so this call fires no toggle and `onToggle` does not run.
    setExpanded(false);
}

void DisclosureGroup::setExpanded(bool expanded) {
    expanded_ = expanded;
    if (header_->isChecked() != expanded) header_->setChecked(expanded);
    chevronRight_->setVisible(!expanded);
    chevronDown_->setVisible(expanded);
    content_->setVisible(expanded);
}

}  // namespace varnel
