/*
 * Places module images left to right: 4 pt before the first image, 8 pt on each side of every
 * boundary and 4 pt after the last, with each zone's maxX serving as the next zone's minX.
 */
#include "UI/MenuBar/CombinedLayout.h"

namespace varnel {

CombinedLayout::CombinedLayout(const std::vector<std::pair<ModuleKind, double>>& widths) {
    zones.reserve(widths.size());
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const auto [kind, w] = widths[i];
        const bool last = i + 1 == widths.size();
        Zone zone{kind, 0, 0, 0, w};
        if (i == 0) {
            zone.imageX = 4;
            zone.maxX = w + (last ? 8 : 12);
        } else {
            const double c = zones.back().maxX;
            zone.minX = c;
            zone.imageX = c + 8;
            // Example: widths 30 and 20 give a first zone 0 to 42 with its image at 4, and a
            // second zone 42 to 74 with its image at 50.
            zone.maxX = c + 8 + w + 4 + (last ? 0 : 4);
        }
        zones.push_back(zone);
    }
    width = zones.empty() ? 0 : zones.back().maxX;
}

}  // namespace varnel
