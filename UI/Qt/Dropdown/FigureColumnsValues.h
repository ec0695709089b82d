#pragma once

#include <QWidget>
#include <string>
#include "UI/Dropdown/FigureColumns.h"

namespace varnel {

class FigureColumnCell;

/// One value row of figure columns: exactly the two value cells and a 10-point gap, no flexible space,
/// in the surrounding text colour. Each value is read by assistive technology as its column's title,
/// a space and the value. Main thread.
class FigureColumnsValues final : public QWidget {
public:
    FigureColumnsValues(FigureColumns columns, std::string first, std::string second,
                        QWidget* parent = nullptr);

    /// Replaces both values (once per sample).
    void setValues(std::string first, std::string second);

    FigureColumnCell* firstCell() const noexcept { return first_; }
    FigureColumnCell* secondCell() const noexcept { return second_; }

private:
    FigureColumns columns_;
    FigureColumnCell* first_ = nullptr;
    FigureColumnCell* second_ = nullptr;
};

}  // namespace varnel
