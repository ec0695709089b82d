#include "UI/Qt/Dropdown/FlowFigure.h"

#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Qt/Dropdown/SymbolView.h"
#include "UI/Values/VNFont.h"

namespace varnel {

const FontSpec FlowFigure::valueFont{24, FontWeight::semibold, true, FontDesign::rounded};

FlowFigure::FlowFigure(const FlowFigureContent& content, QWidget* parent) : QWidget(parent) {
    auto* column = StackBox::column(2, this);
    auto* label = new QWidget(this);
    auto* row = StackBox::row(4, StackAlignment::center, label);
    row->addWidget(new SymbolView(content.symbol, VNFont::section.size, content.color, std::nullopt, label));
    title_ = new DropdownText(content.title, VNFont::section, content.color, label);
    row->addWidget(title_);
    column->addWidget(label);
    value_ = new DropdownText(content.value, valueFont, std::nullopt, this);
    column->addWidget(value_);
    setAccessibleName(QString::fromStdString(content.title + ": " + content.value));
}

void FlowFigure::setValue(const std::string& value) {
    if (value == value_->text()) return;
    value_->setText(value);
    setAccessibleName(QString::fromStdString(title_->text() + ": " + value));
}

}  // namespace varnel
