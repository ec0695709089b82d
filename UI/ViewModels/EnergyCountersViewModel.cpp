#include "UI/ViewModels/EnergyCountersViewModel.h"

#include "Foundation/TextCatalog.h"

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

std::string cpuFrequencyAndPowerUnavailableText() {
    return tr(
        "CPU frequency and power can\u2019t be shown: this computer exposes no energy counters to the "
        "system.",
        "CPU frequency and power can\u2019t be shown: this computer exposes no energy counters to the "
        "system.",
        "Where CPU frequency and power would be offered");
}

}  // namespace varnel
