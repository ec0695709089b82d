#pragma once

#include <string>
#include "UI/MenuBar/BarRoundModel.h"
#include "UI/MenuBar/MenuBarRenderer.h"

namespace varnel {

/// The picture of one module as the settings window's previews show it: drawn from the model's
/// current figures with a fresh Exact stabilizer (unsmoothed values, no state kept between
/// updates), at the display scale rounded but at least 2, as a template image exactly when the
/// snapshot is a template. The widget showing it tints a template image with the primary
/// foreground colour and redraws whenever a value it shows changes.
struct MenuBarItem {
    ModuleKind kind = ModuleKind::cpu;
    MenuBarConfiguration config;
    bool updateDot = false;

    struct Picture {
        BarImage image;  // 22 pt high, at its own size
        std::string accessibilityLabel;
    };

    /// The snapshot the picture draws: the model's figures, steadied by nothing. A square picture
    /// shown beside the item's (the panel's square box) takes its figure and mark from it.
    MenuBarSnapshot snapshot(const BarRoundModel& model, double displayScale) const;
    /// The picture for the model's figures, `dark` appearance and `displayScale`.
    Picture picture(const BarRoundModel& model, MenuBarRenderer& renderer, bool dark,
                    double displayScale) const;

    /// max(2, the display scale rounded to the nearest whole number).
    static int pictureScale(double displayScale);
};

}  // namespace varnel
