#pragma once

#include <vector>
#include "UI/Qt/Settings/AboutSheetFrame.h"
#include "UI/Settings/PrivacySummary.h"

namespace varnel {

/// "What Leaves Your Mac", 520 × 520 points: the introduction, a card with one row per item (its
/// title, its state, its detail; a divider between rows, none above the first) and the closing
/// note. A build that never checks for updates passes no updates item. `setItems` redraws the card
/// when the settings change while the sheet is open. Main thread.
class PrivacySheet final : public AboutSheetFrame {
public:
    explicit PrivacySheet(std::vector<PrivacySummary::Item> items, QWidget* parent = nullptr);

    void setItems(std::vector<PrivacySummary::Item> items);
    const std::vector<PrivacySummary::Item>& items() const noexcept { return items_; }
    QWidget* card() const noexcept { return card_; }

private:
    std::vector<PrivacySummary::Item> items_;
    QWidget* card_ = nullptr;
};

}  // namespace varnel
