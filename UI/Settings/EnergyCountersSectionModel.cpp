/*
 * Maps a state of the energy-counter helper, together with the machine's approval road, to the
 * localized "Exact power" section. `energyCountersStatus` chooses the status row's title and
 * detail. While approval is awaited or refused, it also takes the copyable root command from
 * `HelperApprovalTexts`. `energyCountersSection` builds the switch, the System Settings button and
 * the notes around that status, and leaves the notes out where the switch cannot be used. Both
 * functions depend only on their arguments and catalog lookups.
 */
#include "UI/Settings/EnergyCountersSectionModel.h"

#include "Foundation/TextCatalog.h"
#include "UI/Settings/HelperApprovalTexts.h"

namespace varnel {

namespace {

using State = EnergyCountersViewModel::State;
using Status = EnergyCountersSectionContent::Status;

// Translator context for every text of this section, which is also passed on to the shared
// approval texts.
constexpr std::string_view energySection = "Settings, Performance, Exact power";

std::string energyText(std::string_view english) { return tr(english, english, energySection); }

// Translates the title and the optional detail under this section's context; `command` stays
// empty, and only the approval states fill it.
Status status(std::string_view title, std::optional<std::string_view> detail = std::nullopt) {
    return {energyText(title), detail ? std::optional(energyText(*detail)) : std::nullopt, std::nullopt};
}

}  // namespace

std::optional<Status> energyCountersStatus(State state, const HelperApproval& approval) {
    switch (state.value()) {
        case State::Case::unavailable:
            // A missing reason is treated as notNow, the passing case whose text promises another
            // try.
            switch (state.reason().value_or(State::Unavailable::notNow)) {
                case State::Unavailable::notNow:
                    return status("Not available right now",
                                  "macOS didn\u2019t give the figures. Varnel will try again the next time "
                                  "they\u2019re "
                                  "on screen.");
                case State::Unavailable::unsupportedSystem:
                    return status("Not available in this version of macOS");
                case State::Unavailable::failed:
                    return status("The helper couldn\u2019t be installed",
                                  "Turn the option off and on again to try once more.");
            }
            // Reached only for a reason outside the three cases, which gives no status row.
            return std::nullopt;
        case State::Case::off:
            // Off has no status row; the switch alone shows the state.
            return std::nullopt;
        case State::Case::requiresDeveloperID:
            return status(
                "Requires Developer ID",
                "This version of Varnel can\u2019t use it yet: macOS only installs the helper in copies "
                "signed with a Developer ID.");
        case State::Case::requiresApproval:
            // A refusal gets the refusal text, and any other approval value counts as still
            // waiting. Both carry `copiedCommand`, which is empty off the supervisor road.
            if (state.approval() == HelperApprovalState::denied)
                return Status{energyText("Approval refused"),
                              HelperApprovalTexts::denied(approval, energySection),
                              HelperApprovalTexts::copiedCommand(approval)};
            return Status{energyText("Waiting for approval"),
                          HelperApprovalTexts::waiting(approval, energySection),
                          HelperApprovalTexts::copiedCommand(approval)};
        case State::Case::ready:
            return status("On, standing by",
                          "The helper will start when something on screen uses these figures.");
        case State::Case::active:
            return status("On, working now", "The helper is asking macOS for the figures.");
        case State::Case::paused:
            return status(
                "Paused",
                "In Low Power Mode and on low battery, the helper stops; meanwhile, the CPU figure comes "
                "from another sensor.");
    }
    // Reached only for a case outside the switch, which gives no status row.
    return std::nullopt;
}

std::optional<EnergyCountersSectionContent> energyCountersSection(const std::optional<State>& state,
                                                                  const HelperApproval& approval) {
    // No state means no section at all.
    if (!state) return std::nullopt;
    EnergyCountersSectionContent c;
    c.header = energyText("Exact power");
    // The switch follows `isOn` and is disabled only for requiresDeveloperID, where turning it on
    // cannot succeed.
    c.askSwitch = {energyText("Ask macOS for the exact figures"), state->isOn(),
                   state->value() != State::Case::requiresDeveloperID};
    // Hidden only for unavailable with unsupportedSystem. Other unavailable reasons keep the
    // switch, since the failed text asks the user to turn it off and on again.
    c.showsSwitch = !(state->value() == State::Case::unavailable &&
                      state->reason() == State::Unavailable::unsupportedSystem);
    c.status = energyCountersStatus(*state, approval);
    // The button appears only while approval is pending or refused on the systemd road, where the
    // system can be asked again; the supervisor road shows root's command instead.
    c.opensSystemSettings =
        state->value() == State::Case::requiresApproval && HelperApprovalTexts::offersAsking(approval.road);
    // The title is set even when the button is hidden, so sections compare equal on the same fixed
    // text.
    c.openSystemSettingsTitle = energyText("Open System Settings\u2026");
    // Where the machine has no counters, or this copy can't use the helper, the status says why
    // and nothing speaks of turning it on.
    if (!c.showsSwitch || !c.askSwitch.isEnabled) return c;
    // Where the supervisor starts the helpers nobody is asked: root approves on its command line,
    // which the status gives while it waits (once on the page).
    c.notes = {
        approval.road == HelperApprovalRoad::systemd
            ? energyText("When macOS stops updating the CPU, Neural Engine, and Memory energy counters, a "
                         "helper with "
                         "administrator privileges asks macOS for them, and Varnel shows the exact figures "
                         "again. When "
                         "you "
                         "turn this on, macOS asks you to approve the helper.")
            : energyText("The processor\u2019s energy counters give the exact CPU and memory power, but only "
                         "root may read them. A helper with administrator privileges reads them, and Varnel "
                         "shows the exact figures; root approves the helper with the command the status then "
                         "gives."),
        energyText(
            "The helper only runs while something on screen uses these figures, and then it uses about four "
            "times as much as all of Varnel. With \u201CCPU power\u201D in the menu bar, it runs whenever "
            "the "
            "screen is on."),
        energyText(
            "While the helper is running, any app on this Mac, not just Varnel, can see the CPU, Neural "
            "Engine, "
            "and Memory energy use every few seconds."),
    };
    // When the switch is usable the section carries three notes, the first chosen by road;
    // otherwise it was returned above with no notes.
    return c;
}

}  // namespace varnel
