/*
 * Lays out one form row: a wrapping label column on the left and an optional control on the right,
 * vertically centred. The label column holds the label between two stretches, and `setDetail`
 * creates a second line only when one is first needed. `setHelp` sets a tooltip on both the row
 * and its control. `setRowEnabled` enables the control and fades the texts together.
 */
#include "UI/Qt/Settings/FormRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include "UI/Qt/Settings/FormText.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

FormRow::FormRow(std::string label, QWidget* control, QWidget* parent)
    : QWidget(parent),
      label_(new FormText(std::move(label), VNTextStyle::body, std::nullopt, true)),
      control_(control) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    // The label column fills the row's height, centred between two stretches: an alignment on the
    // column would hold it to its one-line size hint, and a wrapped label would be cut to one line.
    labels_ = new QVBoxLayout;
    labels_->setSpacing(2);
    labels_->addStretch();
    labels_->addWidget(label_);
    labels_->addStretch();
    row->addLayout(labels_, 1);
    // A null control is allowed, and then every control call below is skipped.
    if (control_ != nullptr) row->addWidget(control_, 0, Qt::AlignVCenter | Qt::AlignRight);
    setMinimumHeight(34);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FormRow::setDetail(const std::optional<std::string>& detail) {
    // A nullopt before any detail exists creates nothing. Once created, the detail is only hidden
    // and never removed.
    if (detail_ == nullptr) {
        if (!detail) return;
        detail_ = new FormText("", VNTextStyle::footnote, VNColor::textSecondary, true);
        // Inserted right after the label, so it stays between the two stretches.
        labels_->insertWidget(labels_->indexOf(label_) + 1, detail_);
    }
    detail_->setText(detail.value_or(""));
    detail_->setVisible(detail.has_value());
}

void FormRow::setLabel(std::string label) { label_->setText(std::move(label)); }

void FormRow::setHelp(const std::optional<std::string>& help) {
    // No help gives an empty tooltip, which clears any earlier one.
    const QString text = help ? QString::fromStdString(*help) : QString();
    setToolTip(text);
    if (control_ != nullptr) control_->setToolTip(text);
}

void FormRow::setRowEnabled(bool enabled) {
    if (control_ != nullptr) control_->setEnabled(enabled);
    // Only the label's opacity changes, since the label itself is not disabled.
    label_->setOpacity(enabled ? 1 : 0.4);
    if (detail_ != nullptr) detail_->setOpacity(enabled ? 1 : 0.4);
}

}  // namespace varnel
