#include "UI/ViewModels/EnergyCountersViewModel.h"

namespace varnel {

// An empty std::function throws when called; the actions are called unconditionally by views, so
// an empty one is replaced by one that does nothing.

void EnergyCountersViewModel::setActions(Actions actions) {
    if (!actions.setEnabled) actions.setEnabled = [](bool) {};
    if (!actions.openSystemSettings) actions.openSystemSettings = [] {};
    if (!actions.refreshStatus) actions.refreshStatus = [] {};
    actions_.set(std::move(actions));
}

bool EnergyCountersViewModel::countersExist() const {
    return state() != State::unavailable(State::Unavailable::unsupportedSystem);
}

bool offersCPUFrequencyAndPower(const EnergyCountersViewModel* counters) {
    return counters == nullptr || counters->countersExist();
}

}  // namespace varnel
