#pragma once

#include <optional>
#include <vector>
#include "UI/Drawing/Geometry.h"
#include "UI/MenuBar/BarDrop.h"

namespace varnel {

/// Resolves a drop on the arrangement editor's strip of cells into a `BarDrop` and the x position
/// of the insertion marker. Frames are in the strip's coordinates; only their horizontal extent
/// matters.
struct BarDropResolver {
    struct Cell {
        ModuleKind kind;
        Rect frame;
        /// The cell stands outside the combined item's box.
        bool apart = false;
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    struct Resolution {
        BarDrop drop;
        double marker = 0;
        friend bool operator==(const Resolution&, const Resolution&) = default;
    };

    std::vector<Cell> cells;
    /// The frame of the combined item's box; none in the per-module arrangement.
    std::optional<Rect> box;
    /// Spacing between separate cells.
    double gap = 0;
    /// Spacing between cells inside the box.
    double innerGap = 0;
    /// Spacing between the box and the separate cells next to it.
    double zone = 0;

    /// The drop of `dragged` (none: nothing of the strip is dragged) at `x`, and where the marker
    /// stands. Inside the box (or without one) the drop joins the box's run (`apart` false) in front
    /// of the first cell whose centre lies right of `x`; left or right of the box it becomes a
    /// separate item on that side (`apart` true).
    Resolution resolve(std::optional<ModuleKind> dragged, double x) const;
};

}  // namespace varnel
