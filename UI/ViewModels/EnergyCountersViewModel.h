#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include "Foundation/Observed.h"

namespace varnel {

/// What the interface sees of the energy-counter helper: its state, and three actions the
/// energy-counter controller installs (each holding the controller weakly). The model decides
/// nothing. Main thread only; `state` is stored silently when equal, an action write always
/// announces.
class EnergyCountersViewModel {
public:
    /// The helper's state, as the controller reports it.
    struct State {
        /// Why the helper gives no figures: not now (tried again when the figures are next
        /// needed), an unsupported system, or a failure kept for the rest of the run.
        enum class Unavailable : std::uint8_t { notNow, unsupportedSystem, failed };
        enum class Case : std::uint8_t {
            unavailable,
            off,
            requiresDeveloperID,
            requiresApproval,
            ready,
            active,
            paused,
        };

        Case kind = Case::off;
        /// Meaningful for `unavailable` only; `notNow` for every other case.
        Unavailable reason = Unavailable::notNow;

        static constexpr State unavailable(Unavailable why) noexcept { return {Case::unavailable, why}; }
        static constexpr State off() noexcept { return {Case::off}; }
        static constexpr State requiresDeveloperID() noexcept { return {Case::requiresDeveloperID}; }
        static constexpr State requiresApproval() noexcept { return {Case::requiresApproval}; }
        static constexpr State ready() noexcept { return {Case::ready}; }
        static constexpr State active() noexcept { return {Case::active}; }
        static constexpr State paused() noexcept { return {Case::paused}; }

        /// The position of the on/off switch: false for `off` and `requiresDeveloperID` only.
        constexpr bool isOn() const noexcept {
            return kind != Case::off && kind != Case::requiresDeveloperID;
        }

        /// The same case and, for `unavailable`, the same reason.
        friend constexpr bool operator==(const State& a, const State& b) noexcept {
            return a.kind == b.kind && (a.kind != Case::unavailable || a.reason == b.reason);
        }
    };

    using SetEnabled = std::function<void(bool)>;
    using Action = std::function<void()>;

    /// `state` none and three actions that do nothing.
    EnergyCountersViewModel() : setEnabled_([](bool) {}), openSystemSettings_([] {}), refreshStatus_([] {}) {}
    EnergyCountersViewModel(const EnergyCountersViewModel&) = delete;
    EnergyCountersViewModel& operator=(const EnergyCountersViewModel&) = delete;

    /// None until the controller has bound the model.
    const std::optional<State>& state() const { return state_.get(); }
    void setState(std::optional<State> value) { state_.set(value); }

    /// The user's on/off switch for the energy counters.
    const SetEnabled& setEnabled() const { return setEnabled_.get(); }
    void setSetEnabled(SetEnabled action) { setEnabled_.set(std::move(action)); }
    /// Opens the system's login-items settings, where the helper is approved.
    const Action& openSystemSettings() const { return openSystemSettings_.get(); }
    void setOpenSystemSettings(Action action) { openSystemSettings_.set(std::move(action)); }
    /// Asks the controller to read the helper's registration again.
    const Action& refreshStatus() const { return refreshStatus_.get(); }
    void setRefreshStatus(Action action) { refreshStatus_.set(std::move(action)); }

private:
    Observed<std::optional<State>> state_;
    Observed<SetEnabled> setEnabled_;
    Observed<Action> openSystemSettings_;
    Observed<Action> refreshStatus_;
};

}  // namespace varnel
