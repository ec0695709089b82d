/*
 * Builds the settings window's picture of the combined item. For each configured module it makes a
 * snapshot with its own Exact stabilizer, measures the snapshot, renders it as an image and
 * appends its titled text to the label. The measured widths then go to CombinedLayout, so zones
 * and images agree.
 */
#include "UI/MenuBar/CombinedBarPreview.h"

#include "UI/MenuBar/MenuBarItem.h"

namespace varnel {

CombinedBarPreview::Picture CombinedBarPreview::picture(const BarRoundModel& model, MenuBarRenderer& renderer,
                                                        bool dark, double displayScale) const {
    const int scale = MenuBarItem::pictureScale(displayScale);
    Picture result;
    std::vector<std::pair<ModuleKind, double>> widths;
    widths.reserve(parts.size());
    result.images.reserve(parts.size());
    for (const auto& [kind, config] : parts) {
        // A new stabilizer for each module, so no smoothing state carries over between modules or
        // between calls.
        MenuBarStabilizer stabilizer(BarPrecision::exact);
        const MenuBarSnapshot snapshot = model.makeSnapshot(kind, config, scale, stabilizer);
        widths.emplace_back(kind, renderer.size(snapshot.parts, snapshot.showsUpdateDot).width);
        // Template exactly when the snapshot is one; the dot then black at full opacity.
        result.images.push_back(renderer.image(snapshot, dark));
        if (!result.accessibilityLabel.empty()) result.accessibilityLabel += ", ";
        result.accessibilityLabel += title(kind) + ": " + snapshot.accessibilityLabel();
    }
    result.layout = CombinedLayout(widths);
    return result;
}

}  // namespace varnel
