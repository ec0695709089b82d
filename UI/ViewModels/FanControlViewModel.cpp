#include "UI/ViewModels/FanControlViewModel.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include "Foundation/TextCatalog.h"
#include "UI/Sensors/SensorTexts.h"
#include "UI/Sensors/SensorsViewModel.h"
#include "UI/Values/VNFormat.h"

namespace varnel {

namespace {

// None stays none; only a present value is rounded, so 1234.5 becomes 1235.
std::optional<double> rounded(std::optional<double> rpm) {
    if (rpm) return std::round(*rpm);  // std::round takes halves away from zero
    return rpm;
}

// Gives the text the editor would show, used here only to compare two readings; two absent
// readings both give none and so compare equal.
std::optional<std::string> shownTemperature(std::optional<double> celsius, TemperatureUnit unit) {
    if (!celsius) return std::nullopt;
    return VNFormat::temperature(*celsius, unit, false);
}

}  // namespace

// Every case is listed, so the final return serves `custom` and any value outside the enum.
std::string_view rawValue(FanCurveViewPreset preset) noexcept {
    switch (preset) {
        case FanCurveViewPreset::quiet:
            return "quiet";
        case FanCurveViewPreset::balanced:
            return "balanced";
        case FanCurveViewPreset::performance:
            return "performance";
        case FanCurveViewPreset::custom:
            break;
    }
    return "custom";
}

// Searches the four presets in order for an exact, case-sensitive match, so each name from
// `rawValue` maps back to its own preset.
std::optional<FanCurveViewPreset> fanCurveViewPresetFromRawValue(std::string_view text) noexcept {
    for (const FanCurveViewPreset preset : allFanCurveViewPresets)
        if (rawValue(preset) == text) return preset;
    return std::nullopt;
}

// Uses the same fall-through as `rawValue`: `custom` and any out-of-range value get the custom
// title.
std::string title(FanCurveViewPreset preset) {
    switch (preset) {
        case FanCurveViewPreset::quiet:
            return tr("Quiet", "Quiet", "Fan control: the curve preset that keeps fans slow");
        case FanCurveViewPreset::balanced:
            return tr("Balanced", "Balanced", "Fan control: the middle curve preset");
        case FanCurveViewPreset::performance:
            return tr("Maximum Performance", "Maximum Performance",
                      "Fan control: the curve preset that cools most");
        case FanCurveViewPreset::custom:
            break;
    }
    return tr("fans.curve.custom", "Custom", "Fan control: the user's own curve");
}

// The limits are not checked here; `range` decides whether they are usable.
FanControlRow::FanControlRow(int fanIndex, std::string fanTitle, std::optional<double> currentRPM,
                             std::optional<double> minimum, std::optional<double> maximum,
                             std::optional<double> target, Choice fanChoice, bool applied,
                             std::optional<Issue> fanIssue)
    : index(fanIndex),
      title(std::move(fanTitle)),
      rpm(rounded(currentRPM)),
      minimumRPM(minimum),
      maximumRPM(maximum),
      targetRPM(rounded(target)),
      choice(fanChoice),
      isApplied(applied),
      issue(fanIssue) {}

// For example, 1200 and 6000 give that pair, while 0 and 6000, or 6000 and 6000, give none. A NaN
// limit also gives none, because every comparison with NaN is false.
std::optional<std::pair<double, double>> FanControlRow::range() const noexcept {
    if (!minimumRPM || !maximumRPM) return std::nullopt;
    if (!(0 < *minimumRPM && *minimumRPM < *maximumRPM)) return std::nullopt;
    return std::pair(*minimumRPM, *maximumRPM);
}

std::optional<double> FanControlRow::startingRPM() const noexcept {
    const std::optional<std::pair<double, double>> limits = range();
    if (!limits) return std::nullopt;
    // Divides by 50, rounds and multiplies back: a current speed of 2437 gives round(48.74) = 49,
    // so 2450. Without a current speed, the minimum is snapped instead.
    const double stepped = std::round(rpm.value_or(limits->first) / 50) * 50;
    // Snapping can leave the range: a minimum of 1210 snaps to 1200, and the clamp brings it back
    // to 1210.
    return std::min(std::max(stepped, limits->first), limits->second);
}

// A position wins over the count, and an absent position matches neither side. The index counts
// from 0, so index 2 is titled as fan 3.
std::string FanControlRow::titleFor(int index, std::optional<SensorFanPosition> position, int count) {
    if (position == SensorFanPosition::left) return SensorTexts::leftFan();
    if (position == SensorFanPosition::right) return SensorTexts::rightFan();
    if (count == 1) return SensorTexts::fan();
    return SensorsViewModel::numberedFanTitle(static_cast<std::int64_t>(index) + 1);
}

// An empty std::function throws when called; the views call the actions unconditionally, so an
// empty one is replaced by one that does nothing.

FanControlViewModel::FanControlViewModel() : actions_(Actions{}) { setActions({}); }

// Without an index, or for a fan with no entry in `separateCurves`, the common curve is returned.
const FanControlViewModel::Curve& FanControlViewModel::customCurve(std::optional<int> fan) const {
    if (fan) {
        const std::map<int, Curve>& separate = separateCurves();
        if (const auto own = separate.find(*fan); own != separate.end()) return own->second;
    }
    return customCurve();
}

bool FanControlViewModel::setCurveTemperature(std::optional<double> celsius) {
    const TemperatureUnit unit = temperatureUnit_.peek();
    if (shownTemperature(celsius, unit) == shownTemperature(shownCurveTemperature_.peek(), unit))
        return false;
    return shownCurveTemperature_.set(celsius);
}

// Fills every empty slot before the single `set`, so observers never see a partly filled set. The
// constructor runs this with an empty `Actions` to get the no-op defaults.
void FanControlViewModel::setActions(Actions actions) {
    if (!actions.setEnabled) actions.setEnabled = [](bool) {};
    if (!actions.openSystemSettings) actions.openSystemSettings = [] {};
    if (!actions.refreshStatus) actions.refreshStatus = [] {};
    if (!actions.setChoice) actions.setChoice = [](int, const FanControlRow::Choice&) {};
    // Answers false so that a caller treats a save made before binding as not taken.
    if (!actions.saveCurve) actions.saveCurve = [](const Curve&, std::optional<int>) { return false; };
    if (!actions.joinCurve) actions.joinCurve = [](int) {};
    if (!actions.setGPUTrigger) actions.setGPUTrigger = [](bool, double) {};
    if (!actions.openCurveEditor) actions.openCurveEditor = [] {};
    actions_.set(std::move(actions));
}

}  // namespace varnel
