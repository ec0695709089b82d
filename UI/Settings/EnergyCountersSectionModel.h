#pragma once

#include <optional>
#include <string>
#include <vector>

#include "UI/Settings/PickerRow.h"
#include "UI/ViewModels/EnergyCountersViewModel.h"

namespace varnel {

/// The "Exact power" section of the Performance page for one state of the energy-counter helper.
struct EnergyCountersSectionContent {
    /// What the status row says: a title and, when there is one, a detail; while root's approval
    /// is awaited or was refused on the supervisor's road, root's command line, which the row shows
    /// selectable with a button that copies it. Equal when all three are equal.
    struct Status {
        std::string title;
        std::optional<std::string> detail;
        std::optional<std::string> command;

        friend bool operator==(const Status&, const Status&) = default;
    };

    std::string header;
    /// On for every state but `off` and `requiresDeveloperID`; disabled for the latter.
    SwitchRow askSwitch;
    /// False where the machine has no energy counters (`unavailable(unsupportedSystem)`): the
    /// switch could never do anything there, and the status row alone says why (no notes either).
    bool showsSwitch = true;
    std::optional<Status> status;
    /// Whether the status row carries the button; true only for `requiresApproval` where the
    /// system asks someone for the approval (not on the supervisor's road).
    bool opensSystemSettings = false;
    std::string openSystemSettingsTitle;
    std::vector<std::string> notes;

    friend bool operator==(const EnergyCountersSectionContent&,
                           const EnergyCountersSectionContent&) = default;
};

/// The status row's texts for `state`; none for `off`. Waiting for approval, or refused it, names
/// the road and the service (`approval`) and what to do next.
std::optional<EnergyCountersSectionContent::Status> energyCountersStatus(EnergyCountersViewModel::State state,
                                                                         const HelperApproval& approval = {});

/// The section for `state`; none (no section at all) while the view model has no state. Its first
/// note says who approves the helper (`approval`).
std::optional<EnergyCountersSectionContent> energyCountersSection(
    const std::optional<EnergyCountersViewModel::State>& state, const HelperApproval& approval = {});

}  // namespace varnel
