#pragma once

#include <optional>
#include "UI/Drawing/CanvasPath.h"
#include "UI/Drawing/Geometry.h"
#include "UI/Values/BatteryState.h"

namespace varnel {

/// The battery glyph of the interface. Only its charge symbol lives here so far: the outline that the
/// battery card and the battery's menu bar picture draw over the charge level.
struct BatteryGlyph {
    /// The outline of the charge symbol of `state`, fitted to `rect` (y down): a lightning bolt while
    /// charging or charged, a plug when plugged in but not charging, none when discharging. Every
    /// subpath is closed, so the outline fills by winding and strokes as a closed shape.
    static std::optional<CanvasPath> chargePath(BatteryState state, Rect rect);

    /// Appends the same outline to `path` (which keeps its storage, so a caller drawing every second
    /// allocates nothing); returns false and appends nothing when the state has no symbol.
    static bool appendChargePath(CanvasPath& path, BatteryState state, Rect rect);
};

}  // namespace varnel
