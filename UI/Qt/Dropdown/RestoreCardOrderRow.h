#pragma once

#include <QWidget>
#include "Foundation/Observation.h"
#include "UI/Dropdown/CardOrderBinding.h"

class QPushButton;

namespace varnel {

/// The settings row that puts a module's cards back in their default order: the label "Card order", a
/// flexible space and the button "Restore Default Order", which sets the bound list to the empty list
/// and is disabled while it is empty. The row's help text says the cards can also be moved in the
/// dropdown. Follows the bound list when its source is observable. Main thread.
class RestoreCardOrderRow final : public QWidget {
public:
    explicit RestoreCardOrderRow(CardOrderBinding order, QWidget* parent = nullptr);

    QPushButton* button() const noexcept { return button_; }
    /// Reads the bound list again (for sources that are not observable).
    void refresh();

private:
    CardOrderBinding order_;
    QPushButton* button_ = nullptr;
    Observation observation_;
};

}  // namespace varnel
