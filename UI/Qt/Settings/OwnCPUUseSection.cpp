/*
 * Wraps one form section holding one labelled value row. The widget starts hidden. setState turns
 * an optional CPU reading into content through ownCPUUseSection, then either shows the section
 * with that content or hides it.
 */
#include "UI/Qt/Settings/OwnCPUUseSection.h"

#include <QVBoxLayout>
#include "UI/Qt/Settings/FormRow.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

OwnCPUUseSection::OwnCPUUseSection(QWidget* parent)
    : QWidget(parent),
      section_(new FormSection(std::string())),
      value_(new FormText(std::string(), VNTextStyle::body)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section_);
    // Label, header and value start empty, and stay empty until setState gets a reading.
    row_ = section_->add(new FormRow(std::string(), value_));
    hide();
}

void OwnCPUUseSection::setState(const std::optional<OwnCPUUseState>& state) {
    shown_ = ownCPUUseSection(state);
    setVisible(shown_.has_value());
    // Without content, the hidden widgets keep their previous texts.
    if (!shown_) return;
    section_->header()->setText(shown_->header);
    row_->setLabel(shown_->label);
    value_->setText(shown_->value);
    // nullopt returns the value to its default colour; the secondary colour appears only when the
    // content asks for it.
    value_->setColor(shown_->valueIsSecondary ? std::optional(VNColor::textSecondary) : std::nullopt);
    value_->setAccessibleName(QString::fromStdString(shown_->value));
    section_->setFooter(shown_->notes);
}

}  // namespace varnel
