#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include "Foundation/Observed.h"
#include "UI/Values/HelperApprovalRoad.h"

namespace varnel {

/// The interface's mirror of the energy-counter helper: its state and the three actions that drive
/// it. The model decides nothing: the energy-counter controller keeps `state` current and installs
/// the actions, all in one call, once at start (each holding the controller weakly, so a call after the
/// controller is gone does nothing). Until then `state` is none and every action does nothing.
///
/// Main thread only, as are the calls of the actions. `state` is observed with its own equality
/// (an equal state is stored silently); actions cannot be compared, so installing them always
/// announces. Not copyable or movable.
class EnergyCountersViewModel {
public:
    /// The helper's state, as the controller reports it. Equal by case and, for `unavailable`, by
    /// the reason, for `requiresApproval` by where the approval stands.
    class State {
    public:
        enum class Case : std::uint8_t {
            unavailable,
            off,
            requiresDeveloperID,
            requiresApproval,
            ready,
            active,
            paused,
        };
        /// Why the helper gives no figures: not now (tried again when the figures are next needed),
        /// an unsupported system, or a failure kept for the rest of the run.
        enum class Unavailable : std::uint8_t { notNow, unsupportedSystem, failed };

        static constexpr State unavailable(Unavailable reason) noexcept {
            return State(Case::unavailable, reason);
        }
        static constexpr State off() noexcept { return State(Case::off); }
        static constexpr State requiresDeveloperID() noexcept { return State(Case::requiresDeveloperID); }
        static constexpr State requiresApproval(
            HelperApprovalState approval = HelperApprovalState::waiting) noexcept {
            State state(Case::requiresApproval);
            state.approval_ = approval;
            return state;
        }
        static constexpr State ready() noexcept { return State(Case::ready); }
        static constexpr State active() noexcept { return State(Case::active); }
        static constexpr State paused() noexcept { return State(Case::paused); }

        constexpr Case value() const noexcept { return case_; }
        /// The reason of an `unavailable` state; none for every other case.
        constexpr std::optional<Unavailable> reason() const noexcept {
            if (case_ != Case::unavailable) return std::nullopt;
            return reason_;
        }

        /// Where the approval of `requiresApproval` stands; none for every other case.
        constexpr std::optional<HelperApprovalState> approval() const noexcept {
            if (case_ != Case::requiresApproval) return std::nullopt;
            return approval_;
        }

        /// The position of the on/off switch: false for `off` and `requiresDeveloperID`, true for
        /// every other case (each unavailable reason and `requiresApproval` included).
        constexpr bool isOn() const noexcept {
            return case_ != Case::off && case_ != Case::requiresDeveloperID;
        }

        friend constexpr bool operator==(const State& a, const State& b) noexcept {
            return a.case_ == b.case_ && a.reason() == b.reason() && a.approval() == b.approval();
        }

    private:
        constexpr explicit State(Case value, Unavailable reason = Unavailable::notNow) noexcept
            : case_(value), reason_(reason) {}

        Case case_;
        Unavailable reason_;  // meaningful for `unavailable` only
        HelperApprovalState approval_ =
            HelperApprovalState::waiting;  // meaningful for `requiresApproval` only
    };

    EnergyCountersViewModel() = default;
    EnergyCountersViewModel(const EnergyCountersViewModel&) = delete;
    EnergyCountersViewModel& operator=(const EnergyCountersViewModel&) = delete;

    /// How the helper is approved on this machine; set by the application before any view reads it.
    HelperApproval approval;

    /// The helper's state; none until the controller has bound the model.
    const std::optional<State>& state() const { return state_.get(); }
    bool setState(std::optional<State> value) { return state_.set(value); }

    /// What the views ask of the controller.
    struct Actions {
        /// The user's on/off switch for the energy counters.
        std::function<void(bool)> setEnabled{};
        /// Opens the system's login-items settings, where the helper is approved.
        std::function<void()> openSystemSettings{};
        /// Asks the controller to read the helper's registration again and update the state.
        std::function<void()> refreshStatus{};
    };

    /// The installed actions, none of them empty.
    const Actions& actions() const { return actions_.get(); }
    /// Installs every action at once; an empty one is installed as one that does nothing. Announces.
    void setActions(Actions actions);

    /// Whether this machine exposes energy counters at all: false once the state is
    /// `unavailable(unsupportedSystem)` (no powercap energy zone, which no helper or root changes),
    /// true while it is none or anything else. Registers the read of `state`.
    bool countersExist() const;

private:
    Observed<std::optional<State>> state_;
    Observed<Actions, NeverEqual> actions_{Actions{[](bool) {}, [] {}, [] {}}};
};

/// The one rule by which every place that offers the CPU's frequency and power (the CPU dropdown,
/// the Sensors page's sub-bar and switch, the Performance page, the sensors dropdown) offers them:
/// only where the machine exposes energy counters (`countersExist`), since on Linux both are read
/// through them. Without a counters model (none attached yet) they are offered.
bool offersCPUFrequencyAndPower(const EnergyCountersViewModel* counters);

/// The one line every place that would offer them shows where they aren't offered: why the CPU's
/// frequency and power can't be shown.
std::string cpuFrequencyAndPowerUnavailableText();

}  // namespace varnel
