#pragma once

#include <optional>
#include <span>
#include <vector>
#include "UI/MenuBar/StatusBarHost.h"

namespace varnel {

/// Where the status items of a menu bar stand: the placement model shared by the status bar model and
/// the strip window that shows the items on a real screen.
///
/// The items stand right to left from the screen's right edge less `rightInset`, each as wide as
/// its width, with no gap (an item's length includes its own margins), all `height` high at the top
/// of the screen. The status area ends at the notch's right edge on a screen with a notch, else at
/// the screen's left edge plus `leftInset` (the application menus): an item that does not fit whole
/// between that limit and the right edge is not shown, and neither is any item left of it. Widths
/// below 0 count as 0.
struct StatusBarPlacement {
    double rightInset = 8;
    double leftInset = 0;
    double height = 24;

    /// The frames of items of `widths` (right to left), in global coordinates; none for an item
    /// that is not shown.
    std::vector<std::optional<Rect>> place(const StatusBarScreen& screen,
                                           std::span<const double> widths) const;
};

}  // namespace varnel
