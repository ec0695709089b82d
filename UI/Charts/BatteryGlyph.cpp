#include "UI/Charts/BatteryGlyph.h"

#include <array>

namespace varnel {

namespace {

// The bolt's corners as fractions of the symbol's box, clockwise from its top.
constexpr std::array<Point, 6> boltCorners{
    {{0.62, 0}, {0.05, 0.58}, {0.45, 0.58}, {0.35, 1.0}, {0.95, 0.4}, {0.55, 0.4}}};

}  // namespace

bool BatteryGlyph::appendChargePath(CanvasPath& path, BatteryState state, Rect rect) {
    const auto at = [&rect](double a, double b) {
        return Point{rect.x + a * rect.width, rect.y + b * rect.height};
    };
    switch (state) {
        case BatteryState::discharging:
            return false;
        case BatteryState::charging:
        case BatteryState::charged:
            path.moveTo(at(boltCorners[0].x, boltCorners[0].y));
            for (std::size_t i = 1; i < boltCorners.size(); ++i)
                path.lineTo(at(boltCorners[i].x, boltCorners[i].y));
            path.close();
            return true;
        case BatteryState::pluggedNotCharging: {
            const double w = rect.width;
            const double h = rect.height;
            path.addRoundedRect({rect.x, rect.y + 0.32 * h, w, 0.4 * h}, 0.15 * w, 0.15 * w);  // body
            path.addRect({rect.x + 0.2 * w, rect.y + 0.08 * h, 0.16 * w, 0.26 * h});           // prongs
            path.addRect({rect.x + 0.64 * w, rect.y + 0.08 * h, 0.16 * w, 0.26 * h});
            path.addRect({rect.x + 0.42 * w, rect.y + 0.7 * h, 0.16 * w, 0.24 * h});  // cord
            return true;
        }
    }
    return false;
}

std::optional<CanvasPath> BatteryGlyph::chargePath(BatteryState state, Rect rect) {
    CanvasPath path;
    if (!appendChargePath(path, state, rect)) return std::nullopt;
    return path;
}

}  // namespace varnel
