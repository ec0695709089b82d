#pragma once

#include <QWidget>
#include "UI/Dropdown/FigureColumns.h"

namespace varnel {

class FigureColumnCell;

/// The header row of figure columns: a flexible space, then the two title cells 10 points apart in
/// their column colours, so the titles end at the trailing edge. Hidden from assistive technology.
class FigureColumnsHeader final : public QWidget {
public:
    explicit FigureColumnsHeader(FigureColumns columns, QWidget* parent = nullptr);

    FigureColumnCell* firstCell() const noexcept { return first_; }
    FigureColumnCell* secondCell() const noexcept { return second_; }

private:
    FigureColumnCell* first_ = nullptr;
    FigureColumnCell* second_ = nullptr;
};

}  // namespace varnel
