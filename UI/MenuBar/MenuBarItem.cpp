/*
 * Renders the preview of one module. `snapshot` builds it from the model with a fresh Exact
 * stabilizer at the clamped picture scale and the item's own update-dot flag; `picture` renders
 * that snapshot and pairs it with its accessibility label.
 */
#include "UI/MenuBar/MenuBarItem.h"

#include <algorithm>
#include <cmath>

namespace varnel {

int MenuBarItem::pictureScale(double displayScale) {
    // A scale that is not a number, or absurdly large, falls back to 2 rather than overflowing.
    if (!std::isfinite(displayScale) || displayScale > 16) return 2;
    // Example: 1.4 rounds to 1 and is raised to 2; 2.6 rounds to 3.
    return std::max(2, static_cast<int>(std::lround(displayScale)));
}

MenuBarItem::Picture MenuBarItem::picture(const BarRoundModel& model, MenuBarRenderer& renderer, bool dark,
                                          double displayScale) const {
    const MenuBarSnapshot shown = snapshot(model, displayScale);
    return {renderer.image(shown, dark), shown.accessibilityLabel()};
}

MenuBarSnapshot MenuBarItem::snapshot(const BarRoundModel& model, double displayScale) const {
    MenuBarStabilizer stabilizer(BarPrecision::exact);
    MenuBarSnapshot made = model.makeSnapshot(kind, config, pictureScale(displayScale), stabilizer);
    // The item's flag replaces whatever dot the model put in the snapshot.
    made.showsUpdateDot = updateDot;
    return made;
}

}  // namespace varnel
