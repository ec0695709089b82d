#pragma once

#include <memory>
#include <string>
#include "Foundation/Observation.h"
#include "UI/Qt/Fans/MenuChip.h"
#include "UI/ViewModels/FanControlViewModel.h"

class QMenu;

namespace varnel {

/// A fan's mode menu in its sensor row: a chip titled "Fixed", "Curve" or "Auto" that opens a menu
/// of "Automatic" and "Fixed Speed" and the section "Curve" with the four presets, a checkmark on
/// the fan's mode. Choosing an item asks the model for that choice; the chip then shows what the
/// model holds. Hidden while the model has no controlled fan of `fanIndex`. The screen reader hears
/// "<fan> mode" and the mode. Main thread; the model outlives the menu.
class FanModeMenu final : public MenuChip {
public:
    FanModeMenu(const FanControlViewModel& model, int fanIndex, QWidget* parent = nullptr);
    ~FanModeMenu() override;

    int fanIndex() const noexcept { return fanIndex_; }
    /// The menu as it would open now; none while the chip is hidden. Its actions ask the model.
    std::unique_ptr<QMenu> makeMenu();
    /// Opens the menu below the chip.
    void openMenu();
    /// What the screen reader hears as the menu's value: the fan's mode.
    const std::string& spokenValue() const noexcept { return spokenValue_; }
    /// Shows the model's state now instead of on the next event-loop turn.
    void refresh();

private:
    const FanControlViewModel& model_;
    int fanIndex_;
    Observation observation_;
    std::string spokenValue_;
};

}  // namespace varnel
