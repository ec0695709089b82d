/*
 * Builds the header row. An outer row puts a flexible space before an inner row holding the two
 * title cells, so the titles end at the trailing edge.
 */
#include "UI/Qt/Dropdown/FigureColumnsHeader.h"

#include "UI/Qt/Dropdown/FigureColumnCell.h"
#include "UI/Qt/Dropdown/StackBox.h"

namespace varnel {

namespace {
constexpr double cellSpacing = 10;
}

FigureColumnsHeader::FigureColumnsHeader(FigureColumns columns, QWidget* parent) : QWidget(parent) {
    auto* outer = StackBox::row(0, StackAlignment::center, this);
    // The space comes first, so it takes the spare width.
    outer->addSpacer(0);
    auto* inner = new QWidget(this);
    auto* cells = StackBox::row(cellSpacing, StackAlignment::center, inner);
    first_ = new FigureColumnCell(columns, columns.first.title, true, columns.first.color, inner);
    second_ = new FigureColumnCell(columns, columns.second.title, true, columns.second.color, inner);
    cells->addWidget(first_);
    cells->addWidget(second_);
    outer->addWidget(inner);
    // Assistive technology skips the header: each value names its column itself.
    for (QWidget* widget : {static_cast<QWidget*>(this), inner, static_cast<QWidget*>(first_),
                            static_cast<QWidget*>(second_)}) {
        widget->setAccessibleName({});
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setProperty("accessibilityHidden", true);
}

}  // namespace varnel
