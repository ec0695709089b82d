#include "UI/MenuBar/BarRoundAdapter.h"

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

}  // namespace varnel
