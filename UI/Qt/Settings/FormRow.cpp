#include "UI/Qt/Settings/FormRow.h"

#include <QHBoxLayout>
#include "UI/Qt/Settings/FormText.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

FormRow::FormRow(std::string label, QWidget* control, QWidget* parent)
    : QWidget(parent),
      label_(new FormText(std::move(label), VNTextStyle::body, std::nullopt, true)),
      control_(control) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    row->addWidget(label_, 1, Qt::AlignVCenter);
    if (control_ != nullptr) row->addWidget(control_, 0, Qt::AlignVCenter | Qt::AlignRight);
    setMinimumHeight(34);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FormRow::setLabel(std::string label) { label_->setText(std::move(label)); }

void FormRow::setHelp(const std::optional<std::string>& help) {
    const QString text = help ? QString::fromStdString(*help) : QString();
    setToolTip(text);
    if (control_ != nullptr) control_->setToolTip(text);
}

void FormRow::setRowEnabled(bool enabled) {
    if (control_ != nullptr) control_->setEnabled(enabled);
    label_->setOpacity(enabled ? 1 : 0.4);
}

}  // namespace varnel
