/*
 * Implements the round model over the dashboard model. Precision and the update dot are read
 * straight from the preferences and updates models. Snapshots come from `MenuBarSnapshot::make`
 * with the one scratch buffer set, so later builds reuse buffers that have already grown. Only
 * weather snapshots can be kept without a rebuild.
 */
#include "UI/MenuBar/BarRoundAdapter.h"

#include <chrono>
#include "UI/MenuBar/BarPartBuilder.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

BarRoundAdapter::BarRoundAdapter(const DashboardModel& model)
    : model_(model), scratch_(std::make_unique<BarBuildScratch>()) {}

BarRoundAdapter::~BarRoundAdapter() = default;

BarPrecision BarRoundAdapter::barPrecision() const { return model_.preferences.barPrecision(); }

bool BarRoundAdapter::showsBarDot() const { return model_.updates.showsBarDot(); }

MenuBarSnapshot BarRoundAdapter::makeSnapshot(ModuleKind kind, const MenuBarConfiguration& config, int scale,
                                              MenuBarStabilizer& stabilizer) const {
    return MenuBarSnapshot::make(kind, model_, config, scale, stabilizer, *scratch_);
}

void BarRoundAdapter::updateSnapshot(MenuBarSnapshot& snapshot, ModuleKind kind,
                                     const MenuBarConfiguration& config, int scale,
                                     MenuBarStabilizer& stabilizer) const {
    // The shortcut needs the held snapshot to be weather already at the same scale; any other
    // kind, or a change of kind or scale, falls through to a full rebuild.
    if (kind == ModuleKind::weather && snapshot.kind == kind && snapshot.scale == scale) {
        // The weather content is made again only when its inputs changed; an equal one is drawn.
        const WeatherBarContent& content =
            model_.weather.barContent(model_.preferences.weather(), std::chrono::system_clock::now());
        // When the parts and label match, only the update dot is cleared, which keeps the contract
        // that an updated snapshot has its dot off.
        if (snapshot.parts == content.parts && snapshot.label == content.accessibilityLabel) {
            snapshot.showsUpdateDot = false;
            return;
        }
    }
    snapshot = makeSnapshot(kind, config, scale, stabilizer);
}

}  // namespace varnel
