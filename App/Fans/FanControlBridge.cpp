/*
 * Translates between the fan controller's types and the view model's, and keeps the model in step
 * with the controller. `bindFanControl` installs actions that reach the controller through a weak
 * pointer and writes the factory curves. It then makes the controller's change callback run
 * `copyFanControl` and copies once. `copyFanControl` compares each published value with the
 * model's and writes only those that differ, so the model's setters run only on real changes.
 */
#include "App/Fans/FanControlBridge.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace varnel {

namespace {

// One to one for the three named presets; custom, and any value outside the listed cases, falls
// out of the switch to custom.
FanCurveViewPreset viewPreset(FanCurvePreset preset) noexcept {
    switch (preset) {
        case FanCurvePreset::quiet:
            return FanCurveViewPreset::quiet;
        case FanCurvePreset::balanced:
            return FanCurveViewPreset::balanced;
        case FanCurvePreset::performance:
            return FanCurveViewPreset::performance;
        case FanCurvePreset::custom:
            break;
    }
    return FanCurveViewPreset::custom;
}

// Inverse of `viewPreset`, with the same fall-through to custom.
FanCurvePreset fanPreset(FanCurveViewPreset preset) noexcept {
    switch (preset) {
        case FanCurveViewPreset::quiet:
            return FanCurvePreset::quiet;
        case FanCurveViewPreset::balanced:
            return FanCurvePreset::balanced;
        case FanCurveViewPreset::performance:
            return FanCurvePreset::performance;
        case FanCurveViewPreset::custom:
            break;
    }
    return FanCurvePreset::custom;
}

// Without a login manager the helper can know no session at the screen, whoever sits there: that,
// not an absent user, is why it refused.
FanControlRow::Issue viewIssue(FanControlIssue issue, bool loginManagerRuns) noexcept {
    switch (issue) {
        case FanControlIssue::thermalProtection:
            return FanControlRow::Issue::thermalProtection;
        case FanControlIssue::busy:
            return FanControlRow::Issue::busy;
        case FanControlIssue::rejected:
            return FanControlRow::Issue::rejected;
        case FanControlIssue::notResponding:
            return FanControlRow::Issue::notResponding;
        case FanControlIssue::lowBattery:
            return FanControlRow::Issue::lowBattery;
        // The same refusal is shown as one of two issues, chosen by the model's `loginManagerRuns`
        // flag.
        case FanControlIssue::notAtConsole:
            return loginManagerRuns ? FanControlRow::Issue::notAtConsole
                                    : FanControlRow::Issue::noLoginManager;
        case FanControlIssue::restoredElsewhere:
            break;
    }
    // `restoredElsewhere`, and any value the switch does not list, ends here.
    return FanControlRow::Issue::restoredElsewhere;
}

// Writes `value` through `set` only when it differs from what `get` reads.
template <class T, class Get, class Set>
void writeIfChanged(const T& value, Get get, Set set) {
    // Only `operator==` is needed, negated, so `T` needs no `operator!=`; `get` runs once per
    // call.
    if (!(get() == value)) set(value);
}

}  // namespace

// Each controller state maps to the view state of the same kind. Each two-valued reason is decided
// by testing one value: any unavailable reason but `hardwareMismatch` becomes failed, any
// not-offered reason but `noFans` becomes `notTested`, and any approval but denied becomes
// waiting.
FanControlViewModel::State viewState(const FanControlState& state) noexcept {
    using State = FanControlViewModel::State;
    switch (state.kind()) {
        case FanControlState::Kind::unavailable:
            return State::unavailable(state.unavailableReason() ==
                                              FanControlState::Unavailable::hardwareMismatch
                                          ? State::Unavailable::hardwareMismatch
                                          : State::Unavailable::failed);
        case FanControlState::Kind::notOffered:
            return State::notOffered(state.notOfferedReason() == FanControlState::NotOffered::noFans
                                         ? State::NotOffered::noFans
                                         : State::NotOffered::notTested);
        case FanControlState::Kind::off:
            return State::off();
        case FanControlState::Kind::requiresDeveloperID:
            return State::requiresDeveloperID();
        case FanControlState::Kind::requiresApproval:
            return State::requiresApproval(state.approval() == FanControlState::Approval::denied
                                               ? HelperApprovalState::denied
                                               : HelperApprovalState::waiting);
        case FanControlState::Kind::ready:
            return State::ready();
        case FanControlState::Kind::active:
            break;
    }
    return State::active();
}

FanControlRow::Choice viewChoice(const FanChoice& choice) noexcept {
    // A fixed rpm takes precedence over a preset; a choice with neither is automatic.
    if (const std::optional<double> rpm = choice.rpm()) return FanControlRow::Choice::fixed(*rpm);
    if (const std::optional<FanCurvePreset> preset = choice.preset())
        return FanControlRow::Choice::curve(viewPreset(*preset));
    return FanControlRow::Choice::automatic();
}

// Same precedence as `viewChoice`, so fixed, curve and automatic survive a round trip, presets
// included.
FanChoice fanChoice(const FanControlRow::Choice& choice) noexcept {
    if (const std::optional<double> rpm = choice.rpm()) return FanChoice::fixed(*rpm);
    if (const std::optional<FanCurveViewPreset> preset = choice.preset())
        return FanChoice::curve(fanPreset(*preset));
    return FanChoice::automatic();
}

// Copies the points in order with celsius and fraction unchanged; an empty curve gives an empty
// list.
FanControlViewModel::Curve viewCurve(const FanCurve& curve) {
    FanControlViewModel::Curve points;
    points.reserve(curve.points.size());
    for (const FanCurve::Point& point : curve.points)
        points.push_back(FanCurveViewPoint{point.celsius, point.fraction});
    return points;
}

FanCurve fanCurve(const FanControlViewModel::Curve& points) {
    FanCurve curve;
    curve.points.reserve(points.size());
    for (const FanCurveViewPoint& point : points)
        curve.points.push_back(FanCurve::Point{point.celsius, point.fraction});
    return curve;
}

void copyFanControl(const FanControlController& controller, FanControlViewModel& model,
                    const FanRowTitle& rowTitle) {
    const FanControlViewModel::State state = viewState(controller.state());
    if (model.state() != state) model.setState(state);

    const std::vector<FanControlFan>& fans = controller.fans();
    // The total fan count is passed to every title call, so each title can take it into account.
    const int count = static_cast<int>(fans.size());
    std::vector<FanControlRow> rows;
    rows.reserve(fans.size());
    for (const FanControlFan& fan : fans)
        rows.emplace_back(
            fan.index, rowTitle ? rowTitle(fan, count) : std::string(), fan.rpm, fan.minimumRPM,
            fan.maximumRPM, fan.targetRPM, viewChoice(fan.choice), fan.isApplied,
            fan.issue ? std::optional(viewIssue(*fan.issue, model.loginManagerRuns)) : std::nullopt);
    // The list is compared as a whole: one differing field in one row replaces every row.
    if (model.fans() != rows) model.setFans(std::move(rows));

    const FanCustomCurves& curves = controller.customCurves();
    FanControlViewModel::Curve common = viewCurve(curves.common);
    if (model.customCurve() != common) model.setCustomCurve(std::move(common));
    // Rebuilt as a map keyed by fan index and compared as a whole, so adding, removing or editing
    // any fan's curve writes the whole map once.
    std::map<int, FanControlViewModel::Curve> separate;
    for (const auto& [fan, curve] : curves.separate)
        separate.emplace(fan, viewCurve(curve));
    if (model.separateCurves() != separate) model.setSeparateCurves(std::move(separate));

    const FanGPUTrigger& trigger = controller.gpuTrigger();
    const FanGPUStatus& status = controller.gpuStatus();
    // Each GPU value is compared and written on its own, so only the setters of changed values
    // run.
    writeIfChanged(
        trigger.isOn, [&] { return model.gpuTriggerOn(); }, [&](bool v) { model.setGPUTriggerOn(v); });
    writeIfChanged(
        trigger.threshold, [&] { return model.gpuThreshold(); }, [&](double v) { model.setGPUThreshold(v); });
    writeIfChanged(
        status.usage, [&] { return model.gpuUsage(); },
        [&](std::optional<double> v) { model.setGPUUsage(v); });
    writeIfChanged(
        status.isActive, [&] { return model.gpuActive(); }, [&](bool v) { model.setGPUActive(v); });
    writeIfChanged(
        status.isUnreadable, [&] { return model.gpuUnreadable(); },
        [&](bool v) { model.setGPUUnreadable(v); });
}

void bindFanControl(const std::shared_ptr<FanControlController>& controller, FanControlViewModel& model,
                    FanRowTitle rowTitle, std::function<void()> openCurveEditor,
                    std::function<void()> afterChange) {
    // The actions hold the controller only weakly, so the model never keeps it alive; once it is
    // gone each action does nothing.
    const std::weak_ptr<FanControlController> weak = controller;
    model.setActions({
        .setEnabled =
            [weak](bool enabled) {
                if (const auto held = weak.lock()) held->setEnabled(enabled);
            },
        .openSystemSettings =
            [weak] {
                if (const auto held = weak.lock()) held->openSystemSettings();
            },
        .refreshStatus =
            [weak] {
                if (const auto held = weak.lock()) held->refreshStatus();
            },
        .setChoice =
            [weak](int fan, const FanControlRow::Choice& choice) {
                if (const auto held = weak.lock()) held->setChoice(fanChoice(choice), fan);
            },
        .saveCurve =
            [weak](const FanControlViewModel::Curve& points, std::optional<int> fan) {
                const auto held = weak.lock();
                // False both when the controller is gone and when `setCustomCurve` refuses the
                // curve.
                return held && held->setCustomCurve(fanCurve(points), fan);
            },
        .joinCurve =
            [weak](int fan) {
                if (const auto held = weak.lock()) held->joinCustomCurve(fan);
            },
        .setGPUTrigger =
            [weak](bool isOn, double threshold) {
                if (const auto held = weak.lock()) held->setGPUTrigger(isOn, threshold);
            },
        .openCurveEditor = std::move(openCurveEditor),
    });

    // The three factory curves come from the controller side's fixed presets and are written only
    // here, never by `copyFanControl`.
    model.setFactoryCurves({{FanCurveViewPreset::quiet, viewCurve(FanCurve::quiet())},
                            {FanCurveViewPreset::balanced, viewCurve(FanCurve::balanced())},
                            {FanCurveViewPreset::performance, viewCurve(FanCurve::performance())}});

    // The model is a member of the dashboard model: its lifetime token tells whether it is there.
    controller->setOnChange([weak, lifetime = model.lifetime(), viewModel = &model, rowTitle,
                             afterChange = std::move(afterChange)] {
        // The lifetime token guards the raw model pointer: once the model is destroyed the copy is
        // skipped, yet `afterChange` still runs.
        const auto held = weak.lock();
        if (held && !lifetime.expired()) copyFanControl(*held, *viewModel, rowTitle);
        if (afterChange) afterChange();
    });
    // The first copy runs after the actions and callback are installed, so the model matches the
    // controller from the start. `controller` must be non-null, since it is dereferenced here and
    // in `setOnChange`.
    copyFanControl(*controller, model, rowTitle);
}

}  // namespace varnel
