#pragma once

#include <string>
#include <utility>
#include <vector>
#include "UI/MenuBar/BarRoundModel.h"
#include "UI/MenuBar/CombinedLayout.h"
#include "UI/MenuBar/MenuBarRenderer.h"

namespace varnel {

/// The combined item's picture as the settings window shows it: each module drawn from the model's
/// current figures with a fresh Exact stabilizer at max(2, the display scale rounded), laid out by
/// `CombinedLayout`. Each image stands at its zone's `imageX`, `imageWidth` × 22 pt, centred; the
/// whole is the layout's width × 22 pt.
struct CombinedBarPreview {
    std::vector<std::pair<ModuleKind, MenuBarConfiguration>> parts;

    struct Picture {
        CombinedLayout layout;
        /// One per zone; template images (tinted by the widget) where the snapshot is a template,
        /// an empty bitmap of the size where none could be made.
        std::vector<BarImage> images;
        /// The modules' texts joined by ", ", each the module's title, ": " and its label.
        std::string accessibilityLabel;
    };

    Picture picture(const BarRoundModel& model, MenuBarRenderer& renderer, bool dark,
                    double displayScale) const;
};

}  // namespace varnel
