#pragma once

#include <functional>
#include <optional>
#include <vector>
#include "UI/Dropdown/ViewEnvironment.h"
#include "UI/Qt/Dropdown/ModulePopover.h"
#include "UI/Qt/DropdownContent.h"
#include "UI/Values/ModuleKind.h"
#include "UI/Values/VNActions.h"

namespace varnel {

class DashboardModel;
class FitOrScroll;
class ModuleSwitcher;

/// The whole content of a module's dropdown: the switcher row (when asked for and there are modules to
/// offer) 12 points from the left, right and top, over the module's dropdown in a fit-or-scroll
/// container limited to the height left (`maxHeight` less 38 points with the row, never below 0). The
/// whole is at most `maxHeight` high. Every view beneath gets the application's actions, the
/// disk-history model, the card-order store over the preferences, and a side-panel anchor reporter that
/// forwards to the reporter this content is given. Holds no state: a switch of module makes a new root.
/// Main thread.
class PopoverRoot final : public DropdownContent {
public:
    PopoverRoot(ModuleKind kind, DashboardModel& model, VNActions actions, double maxHeight,
                std::optional<std::vector<ModuleKind>> switcher, bool showsSwitcherRow,
                std::function<void(ModuleKind)> onSwitch, const ModuleViewBuilders& builders,
                QWidget* parent = nullptr);

    ModuleKind kind() const noexcept { return kind_; }
    double maxHeight() const noexcept { return maxHeight_; }
    /// The switcher row, or null when it is not shown.
    ModuleSwitcher* switcher() const noexcept { return switcher_; }
    FitOrScroll* fitOrScroll() const noexcept { return fit_; }
    ModulePopover* modulePopover() const noexcept { return module_; }
    /// The environment given to the module's dropdown (before the dispatcher's additions).
    const ViewEnvironment& environment() const noexcept { return environment_; }

    /// The height the dropdown takes at `width`: the row and the module's fitting height, at most
    /// `maxHeight`.
    double fittingHeight(double width) const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    /// Lays the dropdown's background behind the switcher row, as the module's container does behind
    /// its cards, so the two read as one surface.
    void paintEvent(QPaintEvent* event) override;

private:
    double rowHeight() const noexcept;
    void placeChildren();

    ModuleKind kind_;
    double maxHeight_;
    ViewEnvironment environment_;
    ModuleSwitcher* switcher_ = nullptr;
    FitOrScroll* fit_ = nullptr;
    ModulePopover* module_ = nullptr;
};

}  // namespace varnel
