#include "UI/MenuBar/MenuBarItem.h"

#include <algorithm>
#include <cmath>

namespace varnel {

int MenuBarItem::pictureScale(double displayScale) {
    // A scale that is not a number, or absurdly large, falls back to 2 rather than overflowing.
    if (!std::isfinite(displayScale) || displayScale > 16) return 2;
    return std::max(2, static_cast<int>(std::lround(displayScale)));
}

MenuBarItem::Picture MenuBarItem::picture(const BarRoundModel& model, MenuBarRenderer& renderer, bool dark,
                                          double displayScale) const {
    MenuBarStabilizer stabilizer(BarPrecision::exact);
    MenuBarSnapshot snapshot = model.makeSnapshot(kind, config, pictureScale(displayScale), stabilizer);
    snapshot.showsUpdateDot = updateDot;
    return {renderer.image(snapshot, dark), snapshot.accessibilityLabel()};
}

}  // namespace varnel
