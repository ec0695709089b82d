// The custom curves and the GPU trigger of fan control.

#include <algorithm>
#include <cmath>

#include "FanHelperProtocol/FanCurveRules.h"
#include "Fans/FanControlChangeScope.h"
#include "Fans/FanControlController.h"

namespace varnel {

namespace {

// The window of samples the trigger averages over, and the part of it that can switch it on.
constexpr std::chrono::seconds sampleWindow{60};
// While the trigger is off, only samples at most 10 s old count towards switching it on, and at
// least two of them are needed, so a single spike never turns it on.
constexpr std::chrono::seconds recentWindow{10};
// The trigger stays on at least this long, and goes off this far below the threshold.
constexpr std::chrono::seconds minimumActive{60};
// With a threshold of 0.5, an active trigger stays on as long as the 60-second mean is at least
// 0.4.
constexpr double switchOffMargin = 0.1;

// The stored form of a value, as data; nullopt when it has no JSON form.
std::optional<DefaultsData> jsonData(const std::optional<std::string>& json) {
    if (!json) return std::nullopt;
    return DefaultsData{std::vector<std::uint8_t>(json->begin(), json->end())};
}

// Writes the JSON bytes under the key, or removes the key when the value has no JSON form, so no
// earlier value is left behind.
void store(Defaults& defaults, const std::string& key, const std::optional<std::string>& json) {
    if (auto data = jsonData(json))
        (void)defaults.setObject(key, DefaultsValue(std::move(*data)));
    else
        (void)defaults.removeObject(key);
}

// For usages 0.3, 0.5 and 0.7 this gives 0.5; an empty span gives 0.
double mean(std::span<const std::pair<ContinuousInstant, double>> samples) {
    if (samples.empty()) return 0;
    double sum = 0;
    for (const auto& sample : samples)
        sum += sample.second;
    return sum / static_cast<double>(samples.size());
}

}  // namespace

// A factory curve for the preset takes precedence; the fan's custom curve is used only when the
// preset has none.
FanCurve FanControlController::curve(FanCurvePreset preset, int fan) const {
    if (auto factory = factoryCurve(preset)) return std::move(*factory);
    return customCurves_.curve(fan);
}

// Every affected fan is checked before anything changes: all fans when fan is nullopt, otherwise
// the matching one. Fans with an unknown minimum or maximum are skipped. A fan whose minimum is
// not positive or not below its maximum (for example 1200 and 1200), or whose RPM points break
// FanCurveRules, makes the call return false with nothing stored.
bool FanControlController::setCustomCurve(const FanCurve& curve, std::optional<int> fan) {
    ChangeScope scope(*this);
    for (const FanControlFan& row : fans_) {
        if (fan && row.index != *fan) continue;
        if (!row.minimumRPM || !row.maximumRPM) continue;
        const double minimum = *row.minimumRPM;
        const double maximum = *row.maximumRPM;
        if (!(minimum > 0 && minimum < maximum)) return false;
        const auto points = curve.rpmPoints(minimum, maximum);
        if (FanCurveRules::problem(points, {static_cast<float>(minimum), static_cast<float>(maximum)}))
            return false;
    }
    // A curve for all fans replaces the common one and drops every separate curve, so afterwards
    // each fan follows it.
    FanCustomCurves next = customCurves_;
    if (fan) {
        next.separate[*fan] = curve;
    } else {
        next.common = curve;
        next.separate.clear();
    }
    // The new curves are assigned, then stored, then pushed to the fans that use the custom
    // preset.
    assign(customCurves_, std::move(next));
    storeCustomCurves();
    reapplyCustomCurves();
    return true;
}

void FanControlController::joinCustomCurve(int fan) {
    ChangeScope scope(*this);
    // Nothing is stored or reapplied when the fan had no separate curve. The erase edits
    // customCurves_ in place, so the change is marked by hand.
    if (customCurves_.separate.erase(fan) == 0) return;
    changed_ = true;
    storeCustomCurves();
    reapplyCustomCurves();
}

void FanControlController::storeCustomCurves() {
    store(defaults_, keys_.customCurves, customCurves_.toJSON());
}

void FanControlController::reapplyCustomCurves() {
    // Curves are only sent while the state is ready or active.
    if (!state_.acceptsChoices()) return;
    // The loop runs over a copy of fans_, so it does not depend on fans_ staying unchanged while
    // apply runs.
    for (const FanControlFan& each : std::vector<FanControlFan>(fans_)) {
        if (each.choice != FanChoice::curve(FanCurvePreset::custom)) continue;
        if (FanControlFan* row = findRow(each.index)) {
            // The row shows as unconfirmed and loses its old issue until the helper's setFan reply
            // sets isApplied again.
            assign(row->isApplied, false);
            assign(row->issue, std::optional<FanControlIssue>());
        }
        apply(each.index);
    }
}

// Covers every fan on any curve preset, not only custom ones. The issue is left as it is.
void FanControlController::reapplyCurves() {
    if (!state_.acceptsChoices()) return;
    for (const FanControlFan& each : std::vector<FanControlFan>(fans_)) {
        if (each.choice.kind() != FanChoice::Kind::curve) continue;
        if (FanControlFan* row = findRow(each.index)) assign(row->isApplied, false);
        apply(each.index);
    }
}

void FanControlController::setGPUTrigger(bool isOn, double threshold) {
    ChangeScope scope(*this);
    // A threshold that is not in the list is replaced by 0.5; for example, 0.73 becomes 0.5.
    const bool listed = std::find(FanGPUTrigger::thresholds.begin(), FanGPUTrigger::thresholds.end(),
                                  threshold) != FanGPUTrigger::thresholds.end();
    const FanGPUTrigger next{isOn, listed ? threshold : 0.5};
    if (next == gpuTrigger_) return;
    // Computed before the assign. If the trigger was on and stays on, only the threshold changed,
    // so the samples and the activity are kept.
    const bool stayedOn = gpuTrigger_.isOn && isOn;
    assign(gpuTrigger_, next);
    store(defaults_, keys_.gpuTrigger, gpuTrigger_.toJSON());
    if (stayedOn) return;
    gpuSamples_.clear();
    gpuActiveSince_.reset();
    assign(gpuStatus_, FanGPUStatus{});
    reapplyCurves();
}

// Returns true only if an activity start was recorded, so callers reapply curves only when the
// trigger really goes off.
bool FanControlController::endGPUActivity() {
    const bool wasActive = gpuActiveSince_.has_value();
    gpuActiveSince_.reset();
    return wasActive;
}

void FanControlController::update(std::optional<double> gpuUsage) {
    ChangeScope scope(*this);
    if (!gpuTrigger_.isOn) return;
    const ContinuousInstant t = given_.now();
    // A missing or non-finite usage drops every sample, so the trigger starts from an empty window
    // once readings come back.
    if (!gpuUsage || !std::isfinite(*gpuUsage)) {
        gpuSamples_.clear();
        assign(gpuStatus_, FanGPUStatus{std::nullopt, false, true});
        if (endGPUActivity()) reapplyCurves();
        return;
    }
    // Out-of-range readings are clamped; 1.3 counts as 1.0. Samples more than 60 s old are then
    // dropped.
    gpuSamples_.emplace_back(t, std::clamp(*gpuUsage, 0.0, 1.0));
    std::erase_if(gpuSamples_, [t](const auto& sample) { return t - sample.first > sampleWindow; });
    const bool active = gpuStatus_.isActive;
    bool next = active;
    if (active) {
        // With no recorded start, since stays zero and the trigger stays on.
        const Duration since = gpuActiveSince_ ? t - *gpuActiveSince_ : Duration::zero();
        if (since >= minimumActive) next = mean(gpuSamples_) >= gpuTrigger_.threshold - switchOffMargin;
    } else if (!conditions_.isUserAway()) {
        // Samples are appended in time order, so everything from the first recent sample to the
        // end is recent. For example, with a threshold of 0.5, samples of 0.4 taken 8 s ago and
        // 0.7 taken now average 0.55, which switches the trigger on.
        const auto recent = std::find_if(gpuSamples_.begin(), gpuSamples_.end(), [t](const auto& sample) {
            return t - sample.first <= recentWindow;
        });
        const std::span<const std::pair<ContinuousInstant, double>> window(recent, gpuSamples_.end());
        next = window.size() >= 2 && mean(window) >= gpuTrigger_.threshold;
    }
    // With no switch, the status only takes the latest usage, and no curve is reapplied.
    if (next == active) {
        assign(gpuStatus_, FanGPUStatus{gpuUsage, active, false});
        return;
    }
    if (next)
        gpuActiveSince_ = t;
    else
        gpuActiveSince_.reset();
    assign(gpuStatus_, FanGPUStatus{gpuUsage, next, false});
    reapplyCurves();
}

// Usage is needed only while the trigger is on, nothing is paused and some fan follows a curve.
// While the user is away, update never switches the trigger on, so usage matters only for turning
// an active trigger off.
bool FanControlController::needsGPUUsage() const {
    if (isPaused_ || !gpuTrigger_.isOn) return false;
    const bool anyCurve = std::any_of(fans_.begin(), fans_.end(), [](const FanControlFan& row) {
        return row.choice.kind() == FanChoice::Kind::curve;
    });
    if (!anyCurve) return false;
    if (conditions_.isUserAway()) return gpuStatus_.isActive;
    return true;
}

}  // namespace varnel
