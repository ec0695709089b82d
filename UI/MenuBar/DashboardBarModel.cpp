/*
 * Adapts a DashboardModel to the bar model that menu bar drawing reads. Precision and the update
 * dot come from its preferences and its updates, and snapshots are made from the model with a
 * single build scratch that the adapter owns.
 */
#include "UI/MenuBar/DashboardBarModel.h"

#include "UI/MenuBar/BarPartBuilder.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

DashboardBarModel::DashboardBarModel(const DashboardModel& model)
    : model_(model), scratch_(std::make_unique<BarBuildScratch>()) {}

DashboardBarModel::~DashboardBarModel() = default;

BarPrecision DashboardBarModel::barPrecision() const { return model_.preferences.barPrecision(); }

bool DashboardBarModel::showsBarDot() const { return model_.updates.showsBarDot(); }

MenuBarSnapshot DashboardBarModel::makeSnapshot(ModuleKind kind, const MenuBarConfiguration& config,
                                                int scale, MenuBarStabilizer& stabilizer) const {
    return MenuBarSnapshot::make(kind, model_, config, scale, stabilizer, *scratch_);
}

}  // namespace varnel
