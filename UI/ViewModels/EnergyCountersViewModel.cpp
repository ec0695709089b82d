#include "UI/ViewModels/EnergyCountersViewModel.h"

namespace varnel {

// An empty std::function throws when called; the actions are called unconditionally by views, so
// an empty one is replaced by one that does nothing.

void EnergyCountersViewModel::setSetEnabled(std::function<void(bool)> action) {
    if (!action) action = [](bool) {};
    setEnabled_.set(std::move(action));
}

void EnergyCountersViewModel::setOpenSystemSettings(std::function<void()> action) {
    if (!action) action = [] {};
    openSystemSettings_.set(std::move(action));
}

void EnergyCountersViewModel::setRefreshStatus(std::function<void()> action) {
    if (!action) action = [] {};
    refreshStatus_.set(std::move(action));
}

}  // namespace varnel
