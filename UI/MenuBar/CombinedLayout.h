#pragma once

#include <utility>
#include <vector>
#include "UI/Values/ModuleKind.h"

namespace varnel {

/// The zones of the combined status item: each module's horizontal extent in the item's button
/// (clicks, dropdown anchors, accessibility frames) and where its image lies. The images have 4 pt
/// margins at both ends and 16 pt between them; each boundary lies midway between two images.
struct CombinedLayout {
    /// Lengths in points, in the button's coordinates.
    struct Zone {
        ModuleKind kind = ModuleKind::cpu;
        double minX = 0;
        double maxX = 0;
        double imageX = 0;
        double imageWidth = 0;
        friend bool operator==(const Zone&, const Zone&) = default;
    };

    /// No zones, width 0.
    CombinedLayout() = default;
    /// The zones of modules with these image widths, left to right.
    explicit CombinedLayout(const std::vector<std::pair<ModuleKind, double>>& widths);

    std::vector<Zone> zones;
    /// The right edge of the last zone; 0 without zones.
    double width = 0;

    friend bool operator==(const CombinedLayout&, const CombinedLayout&) = default;
};

}  // namespace varnel
