#include "UI/Qt/Dropdown/MetricRow.h"

#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Qt/Dropdown/Swatch.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {
constexpr double swatchGap = 5;
constexpr double valueGap = 6;
constexpr int labelPriority = 1;
constexpr int valuePriority = 2;
}  // namespace

MetricRow::MetricRow(LabelText label, std::string value, std::optional<AdaptiveColor> swatch, QWidget* parent)
    : QWidget(parent) {
    auto* row = StackBox::row(0, StackAlignment::center, this);
    if (swatch) {
        swatch_ = new Swatch(*swatch, this);
        row->addWidget(swatch_);
        row->addGap(swatchGap);
    }
    label_ = new DropdownText(std::move(label.text), VNFont::label, VNColor::textSecondary, this);
    label_->setPriority(labelPriority);
    row->addWidget(label_);
    row->addSpacer(valueGap);
    value_ = new DropdownText(std::move(value), VNFont::value, std::nullopt, this);
    value_->setPriority(valuePriority);
    row->addWidget(value_);
    // The row reads as one element: "label, value".
    setAccessibleName(QString::fromStdString(label_->text() + ", " + value_->text()));
}

void MetricRow::setValue(std::string value) {
    // The same figure changes nothing: no repaint, no layout.
    if (value == value_->text()) return;
    value_->setText(std::move(value));
    setAccessibleName(QString::fromStdString(label_->text() + ", " + value_->text()));
    if (layout()) layout()->invalidate();
}

}  // namespace varnel
