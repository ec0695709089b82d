/*
 * Builds a headline figure: a column with a label row of symbol and title in the figure's colour,
 * above the value in valueFont. The widget's accessible name is kept as the title, a colon and the
 * value.
 */
#include "UI/Qt/Dropdown/FlowFigure.h"

#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Qt/Dropdown/SymbolView.h"
#include "UI/Values/VNFont.h"

namespace varnel {

const FontSpec FlowFigure::valueFont{24, FontWeight::semibold, true, FontDesign::rounded};

FlowFigure::FlowFigure(const FlowFigureContent& content, QWidget* parent)
    : QWidget(parent), content_(content) {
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

bool FlowFigure::updateValue(const FlowFigureContent& content) {
    // Any difference in title, symbol or colour returns false before anything is touched; only a
    // new value can be shown in place.
    if (content.title != content_.title || content.symbol != content_.symbol ||
        content.color != content_.color)
        return false;
    // An equal value returns true with no repaint.
    if (content.value == content_.value) return true;
    content_.value = content.value;
    value_->setText(content.value);
    // For example, "Download: 3 MB/s".
    setAccessibleName(QString::fromStdString(content.title + ": " + content.value));
    return true;
}

}  // namespace varnel
