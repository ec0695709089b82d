/*
 * Builds a value row of two cells 10 points apart. Each cell's accessible name is kept as its
 * column title, a space and the current value.
 */
#include "UI/Qt/Dropdown/FigureColumnsValues.h"

#include "UI/Qt/Dropdown/FigureColumnCell.h"
#include "UI/Qt/Dropdown/StackBox.h"

namespace varnel {

namespace {
constexpr double figureColumnsValuesCellSpacing = 10;

// For example, the title "In" and the value "3 MB/s" are read as "In 3 MB/s".
QString spoken(const std::string& title, const std::string& value) {
    return QString::fromStdString(title + " " + value);
}
}  // namespace

FigureColumnsValues::FigureColumnsValues(FigureColumns columns, std::string first, std::string second,
                                         QWidget* parent)
    : QWidget(parent), columns_(std::move(columns)) {
    auto* row = StackBox::row(figureColumnsValuesCellSpacing, StackAlignment::center, this);
    first_ = new FigureColumnCell(columns_, std::move(first), false, std::nullopt, this);
    second_ = new FigureColumnCell(columns_, std::move(second), false, std::nullopt, this);
    row->addWidget(first_);
    row->addWidget(second_);
    first_->setAccessibleName(spoken(columns_.first.title, first_->text()));
    second_->setAccessibleName(spoken(columns_.second.title, second_->text()));
}

void FigureColumnsValues::setValues(std::string first, std::string second) {
    first_->setText(std::move(first));
    second_->setText(std::move(second));
    // The names are rebuilt from the cells' texts after setText, so they always match what is
    // drawn.
    first_->setAccessibleName(spoken(columns_.first.title, first_->text()));
    second_->setAccessibleName(spoken(columns_.second.title, second_->text()));
    // Invalidating the row's layout applies a changed cell width at once; without a layout nothing
    // more is done.
    if (layout()) layout()->invalidate();
}

}  // namespace varnel
