#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "Foundation/Observed.h"
#include "UI/Sensors/SensorFanPosition.h"
#include "UI/Values/HelperApprovalRoad.h"
#include "UI/Values/TemperatureUnit.h"

namespace varnel {

/// A preset the interface offers for a fan's curve. The raw values are the stored, lower-case names.
enum class FanCurveViewPreset : std::uint8_t { quiet, balanced, performance, custom };

inline constexpr std::array<FanCurveViewPreset, 4> allFanCurveViewPresets{
    FanCurveViewPreset::quiet, FanCurveViewPreset::balanced, FanCurveViewPreset::performance,
    FanCurveViewPreset::custom};

/// "quiet", "balanced", "performance" or "custom".
std::string_view rawValue(FanCurveViewPreset preset) noexcept;
/// The preset of exactly one of the four raw values; none for anything else ("Quiet" included).
std::optional<FanCurveViewPreset> fanCurveViewPresetFromRawValue(std::string_view text) noexcept;
/// The localised title: "Quiet", "Balanced", "Maximum Performance", "Custom".
std::string title(FanCurveViewPreset preset);

/// A point of a fan curve as the interface edits it: a temperature in °C and a place in the fan's
/// speed range (0 its minimum, 1 its maximum).
struct FanCurveViewPoint {
    double celsius = 0;
    double fraction = 0;
    friend bool operator==(const FanCurveViewPoint&, const FanCurveViewPoint&) = default;
};

/// One fan as the fan-control views show it. Identified by `index`; equal when every field is.
struct FanControlRow {
    /// What the user chose for the fan. Equal by case and payload.
    class Choice {
    public:
        enum class Kind : std::uint8_t { fixed, curve, automatic };
        static Choice fixed(double rpm) noexcept {
            return Choice(Kind::fixed, rpm, FanCurveViewPreset::custom);
        }
        static Choice curve(FanCurveViewPreset preset) noexcept { return Choice(Kind::curve, 0, preset); }
        static Choice automatic() noexcept { return Choice(Kind::automatic, 0, FanCurveViewPreset::custom); }

        Kind kind() const noexcept { return kind_; }
        /// The speed of `fixed`; none otherwise.
        std::optional<double> rpm() const noexcept {
            return kind_ == Kind::fixed ? std::optional<double>(rpm_) : std::nullopt;
        }
        /// The preset of `curve`; none otherwise.
        std::optional<FanCurveViewPreset> preset() const noexcept {
            return kind_ == Kind::curve ? std::optional<FanCurveViewPreset>(preset_) : std::nullopt;
        }
        friend bool operator==(const Choice& a, const Choice& b) noexcept {
            return a.kind_ == b.kind_ && a.rpm() == b.rpm() && a.preset() == b.preset();
        }

    private:
        Choice(Kind kind, double rpm, FanCurveViewPreset preset) noexcept
            : kind_(kind), rpm_(rpm), preset_(preset) {}
        Kind kind_;
        double rpm_;
        FanCurveViewPreset preset_;
    };

    /// Why a fan went back to automatic or its choice did not take.
    enum class Issue : std::uint8_t {
        thermalProtection,
        busy,
        rejected,
        notResponding,
        lowBattery,
        notAtConsole,
        restoredElsewhere,
        /// The helper refused for want of a user at the screen on a system where no login manager
        /// runs, so that no session at the screen can ever be known.
        noLoginManager,
    };

    /// Stores the fields; a present `rpm` and `targetRPM` are rounded to whole rpm (halves away
    /// from zero); the limits are kept as given.
    FanControlRow(int fanIndex, std::string fanTitle, std::optional<double> currentRPM = std::nullopt,
                  std::optional<double> minimum = std::nullopt, std::optional<double> maximum = std::nullopt,
                  std::optional<double> target = std::nullopt, Choice fanChoice = Choice::automatic(),
                  bool applied = true, std::optional<Issue> fanIssue = std::nullopt);

    /// The fan's index in the fan controller, from 0; the row's identity.
    int index;
    std::string title;
    std::optional<double> rpm;
    std::optional<double> minimumRPM;
    std::optional<double> maximumRPM;
    std::optional<double> targetRPM;
    Choice choice;
    bool isApplied;
    std::optional<Issue> issue;

    int id() const noexcept { return index; }
    /// `minimumRPM`…`maximumRPM` when both are present and 0 < minimum < maximum; none otherwise.
    std::optional<std::pair<double, double>> range() const noexcept;
    /// Where a fixed speed starts: the current speed (the minimum without one) on a 50 rpm step,
    /// kept within `range`; none without a range.
    std::optional<double> startingRPM() const noexcept;
    /// "Left fan", "Right fan"; without a position "Fan" for a machine's only fan, else "Fan <n>"
    /// numbered from 1.
    static std::string titleFor(int index, std::optional<SensorFanPosition> position, int count);

    friend bool operator==(const FanControlRow&, const FanControlRow&) = default;
};

/// The interface's observable copy of fan control: what the application's bridge copies from the
/// fan-control controller after each of its changes, and the actions the views call to reach it.
/// The views never see the controller. Until the bridge binds the model, `state` is none and every
/// action does nothing (`saveCurve` answers false).
///
/// Main thread only, as are the calls of the actions. Every stored property is observed and an
/// equal value is stored silently; actions cannot be compared, so installing one always announces.
/// Not copyable or movable.
class FanControlViewModel {
public:
    /// Fan control's state, case for case the controller's, with the reason it is not offered (the
    /// fans were not tested, or there is no fan at all) and where a missing approval stands.
    class State {
    public:
        enum class Case : std::uint8_t {
            unavailable,
            notOffered,
            off,
            requiresDeveloperID,
            requiresApproval,
            ready,
            active,
        };
        enum class Unavailable : std::uint8_t { failed, hardwareMismatch };
        enum class NotOffered : std::uint8_t { notTested, noFans };

        static constexpr State unavailable(Unavailable reason) noexcept {
            return State(Case::unavailable, reason);
        }
        static constexpr State notOffered(NotOffered reason = NotOffered::notTested) noexcept {
            State state(Case::notOffered);
            state.notOffered_ = reason;
            return state;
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

        constexpr Case value() const noexcept { return case_; }
        /// The reason of `unavailable`; none for every other case.
        constexpr std::optional<Unavailable> reason() const noexcept {
            if (case_ != Case::unavailable) return std::nullopt;
            return reason_;
        }
        /// The reason of `notOffered`; none for every other case.
        constexpr std::optional<NotOffered> notOfferedReason() const noexcept {
            if (case_ != Case::notOffered) return std::nullopt;
            return notOffered_;
        }
        /// Where the approval of `requiresApproval` stands; none for every other case.
        constexpr std::optional<HelperApprovalState> approval() const noexcept {
            if (case_ != Case::requiresApproval) return std::nullopt;
            return approval_;
        }
        /// What the settings switch shows: false for `notOffered`, `off` and `requiresDeveloperID`.
        constexpr bool isOn() const noexcept {
            return case_ != Case::notOffered && case_ != Case::off && case_ != Case::requiresDeveloperID;
        }
        /// Whether the fans can be given choices: `ready` and `active` only.
        constexpr bool showsControl() const noexcept { return case_ == Case::ready || case_ == Case::active; }

        friend constexpr bool operator==(const State& a, const State& b) noexcept {
            return a.case_ == b.case_ && a.reason() == b.reason() &&
                   a.notOfferedReason() == b.notOfferedReason() && a.approval() == b.approval();
        }

    private:
        constexpr explicit State(Case value, Unavailable reason = Unavailable::failed) noexcept
            : case_(value), reason_(reason) {}
        Case case_;
        Unavailable reason_;                             // meaningful for `unavailable` only
        NotOffered notOffered_ = NotOffered::notTested;  // meaningful for `notOffered` only
        HelperApprovalState approval_ =
            HelperApprovalState::waiting;  // meaningful for `requiresApproval` only
    };

    using Curve = std::vector<FanCurveViewPoint>;
    using SaveCurve = std::function<bool(const Curve&, std::optional<int>)>;

    FanControlViewModel();
    FanControlViewModel(const FanControlViewModel&) = delete;
    FanControlViewModel& operator=(const FanControlViewModel&) = delete;

    /// How the helper is approved on this machine; set by the application before any view reads it.
    HelperApproval approval;
    /// Whether a login manager (logind) runs here, so that the session at the computer's screen,
    /// the only one the helper serves, can be known; set by the application before the bridge
    /// first copies the fans.
    bool loginManagerRuns = true;

    /// Lives as long as the model: a closure that holds it weakly can tell that the model is gone.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

    const std::optional<State>& state() const { return state_.get(); }
    bool setState(std::optional<State> value) { return state_.set(value); }
    /// One row per fan, by ascending index.
    const std::vector<FanControlRow>& fans() const { return fans_.get(); }
    bool setFans(std::vector<FanControlRow> value) { return fans_.set(std::move(value)); }

    /// The points of the preset curves; the bridge fills every preset but `custom`.
    const std::map<FanCurveViewPreset, Curve>& factoryCurves() const { return factoryCurves_.get(); }
    bool setFactoryCurves(std::map<FanCurveViewPreset, Curve> value) {
        return factoryCurves_.set(std::move(value));
    }
    /// The custom curve every fan without one of its own follows.
    const Curve& customCurve() const { return customCurve_.get(); }
    bool setCustomCurve(Curve value) { return customCurve_.set(std::move(value)); }
    /// The fans' own custom curves, by fan index.
    const std::map<int, Curve>& separateCurves() const { return separateCurves_.get(); }
    bool setSeparateCurves(std::map<int, Curve> value) { return separateCurves_.set(std::move(value)); }
    /// The curve fan `fan` follows: its own when it has one, else the common one.
    const Curve& customCurve(std::optional<int> fan) const;

    /// The temperature the curve editor shows as "now", °C; none while the editor is closed or
    /// nothing is read.
    const std::optional<double>& curveTemperature() const { return shownCurveTemperature_.get(); }
    /// Stores `celsius` only when its shown text (whole degrees in `temperatureUnit`) differs from
    /// the stored one's: a move within the same shown degree keeps the older value silently.
    bool setCurveTemperature(std::optional<double> celsius);

    bool gpuTriggerOn() const { return gpuTriggerOn_.get(); }
    bool setGPUTriggerOn(bool value) { return gpuTriggerOn_.set(value); }
    /// A share of GPU use: 0.25, 0.5 or 0.75.
    double gpuThreshold() const { return gpuThreshold_.get(); }
    bool setGPUThreshold(double value) { return gpuThreshold_.set(value); }
    /// The latest GPU use the trigger saw, 0…1.
    const std::optional<double>& gpuUsage() const { return gpuUsage_.get(); }
    bool setGPUUsage(std::optional<double> value) { return gpuUsage_.set(value); }
    bool gpuActive() const { return gpuActive_.get(); }
    bool setGPUActive(bool value) { return gpuActive_.set(value); }
    bool gpuUnreadable() const { return gpuUnreadable_.get(); }
    bool setGPUUnreadable(bool value) { return gpuUnreadable_.set(value); }

    TemperatureUnit temperatureUnit() const { return temperatureUnit_.get(); }
    bool setTemperatureUnit(TemperatureUnit value) { return temperatureUnit_.set(value); }

    /// What the cards, the settings and the curve editor ask of fan control.
    struct Actions {
        /// Switches fan control on or off.
        std::function<void(bool)> setEnabled{};
        /// Opens the page where the user approves the helper.
        std::function<void()> openSystemSettings{};
        /// Reads the helper's registration again.
        std::function<void()> refreshStatus{};
        /// Applies a choice to the fan of an index.
        std::function<void(int, const FanControlRow::Choice&)> setChoice{};
        /// Stores a custom curve: every fan's when the index is none, else that fan's own; true when
        /// the curve was taken.
        SaveCurve saveCurve{};
        /// Drops a fan's own curve so that it follows the common one again.
        std::function<void(int)> joinCurve{};
        /// Changes the GPU trigger: on, and its threshold.
        std::function<void(bool, double)> setGPUTrigger{};
        /// Opens the curve editor beside the dropdown or settings.
        std::function<void()> openCurveEditor{};
    };

    /// The actions, none of them empty; until installed each does nothing (`saveCurve` answers
    /// false).
    const Actions& actions() const { return actions_.get(); }
    /// Installs every action at once; an empty one is installed as one that does nothing
    /// (`saveCurve`: answers false). Announces.
    void setActions(Actions actions);

private:
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
    Observed<std::optional<State>> state_;
    Observed<std::vector<FanControlRow>> fans_;
    Observed<std::map<FanCurveViewPreset, Curve>> factoryCurves_;
    Observed<Curve> customCurve_;
    Observed<std::map<int, Curve>> separateCurves_;
    Observed<std::optional<double>> shownCurveTemperature_;
    Observed<bool> gpuTriggerOn_{false};
    Observed<double> gpuThreshold_{0.5};
    Observed<std::optional<double>> gpuUsage_;
    Observed<bool> gpuActive_{false};
    Observed<bool> gpuUnreadable_{false};
    Observed<TemperatureUnit> temperatureUnit_{TemperatureUnit::celsius};
    Observed<Actions, NeverEqual> actions_;
};

}  // namespace varnel
