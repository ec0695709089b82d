#include "UI/Qt/Dropdown/ProcessName.h"

#include "UI/Dropdown/ProcessListFigures.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

constexpr double iconSpacing = 4;
// The count's digits take equal widths, so "(8)" and "(9)" line up.
constexpr FontSpec countFont{VNFont::label.size, VNFont::label.weight, true, VNFont::label.design};

}  // namespace

ProcessName::ProcessName(const ProcessUsage& process, QWidget* parent) : QWidget(parent) {
    auto* row = StackBox::row(iconSpacing, StackAlignment::center, this);
    name_ = new DropdownText({}, VNFont::label, std::nullopt, this);
    name_->setTruncation(DropdownText::Truncation::middle);
    count_ = new DropdownText({}, countFont, VNColor::textSecondary, this);
    // The count keeps its natural size: the name gives up its length first.
    count_->setPriority(1);
    row->addWidget(name_);
    row->addWidget(count_);
    setProcess(process);
}

void ProcessName::setProcess(const ProcessUsage& process) {
    name_->setText(process.displayName());
    if (const std::optional<std::string> label = process.groupLabel()) {
        count_->setText(*label);
        count_->setAccessibleName(
            QString::fromStdString(ProcessListContent::groupCountLabel(process.groupCount)));
        count_->show();
    } else {
        count_->hide();
    }
}

}  // namespace varnel
