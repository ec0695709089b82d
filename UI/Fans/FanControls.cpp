/*
 * Builds the texts and small decisions the fans card shows, without drawing anything: fixed
 * labels, chip and menu titles, the messages that explain why a fan went back to automatic, the
 * mode menu, the fixed-speed control and the footer and GPU trigger lines. Every function reads
 * only the `FanControlViewModel` or `FanControlRow` it is given and returns plain values, so the
 * view can call them in any order on each redraw. Localised strings come from `tr`. `%@`
 * placeholders are filled in by plain string replacement.
 */
#include "UI/Fans/FanControls.h"

#include <algorithm>
#include "Foundation/TextCatalog.h"
#include "UI/Values/VNFormat.h"

namespace varnel::FanControls {

namespace {

// Only the first "%@" is replaced, e.g. "%@ mode" with "Left" gives "Left mode"; a format without
// one comes back unchanged.
std::string replacingPlaceholder(std::string format, std::string_view value) {
    if (const std::size_t at = format.find("%@"); at != std::string::npos) format.replace(at, 2, value);
    return format;
}

// An unknown fraction shows as an em dash rather than a number, so the GPU lines still read
// sensibly before the first sample.
std::string wholePercent(std::optional<double> fraction) {
    if (!fraction) return "\u2014";
    return VNFormat::text(VNFormat::figurePercent(*fraction));
}

}  // namespace

// A function-local static is initialised once even under concurrent first calls.
#define VARNEL_FAN_TEXT(name, key, english, comment)               \
    const std::string& name() {                                    \
        static const std::string text = tr(key, english, comment); \
        return text;                                               \
    }

// Each accessor calls `tr` on its first use and then keeps returning the same string, so later
// calls never look the key up again.
VARNEL_FAN_TEXT(automatic, "fans.mode.automatic", "Automatic", "Fan control: the mode menu's automatic item")
VARNEL_FAN_TEXT(fixed, "fans.mode.fixed", "Fixed", "Fan control: chip of a fan at a fixed speed")
VARNEL_FAN_TEXT(fixedSpeed, "Fixed Speed", "Fixed Speed", "Fan control: the mode menu's fixed-speed item")
VARNEL_FAN_TEXT(curve, "fans.mode.curve", "Curve",
                "Fan control: chip of a fan on a curve; the menu's section")
VARNEL_FAN_TEXT(differentCurves, "Different curves", "Different curves",
                "Fan control: footer when the fans follow different curves")
VARNEL_FAN_TEXT(editCurve, "Edit Curve\u2026", "Edit Curve\u2026",
                "Fan control: button opening the curve editor")
VARNEL_FAN_TEXT(applying, "Applying\u2026", "Applying\u2026",
                "Fan control: under a fan while its mode is being set")
VARNEL_FAN_TEXT(target, "fans.target", "Target", "Fan control: before the speed a fan is set to")
VARNEL_FAN_TEXT(whenGPUIsBusy, "When GPU is busy", "When GPU is busy",
                "Fan control: the switch that runs the curves only while the GPU is busy")

#undef VARNEL_FAN_TEXT

std::string chipTitle(const FanControlRow::Choice& choice) {
    // Automatic breaks out to the return below, so any value not listed also gets "Auto".
    switch (choice.kind()) {
        case FanControlRow::Choice::Kind::fixed:
            return fixed();
        case FanControlRow::Choice::Kind::curve:
            return curve();
        case FanControlRow::Choice::Kind::automatic:
            break;
    }
    return tr("fans.menu.auto", "Auto", "Fan control: chip of a fan on automatic");
}

// The custom preset breaks out to the final return, which also covers any value not listed.
std::string fullTitle(FanCurveViewPreset preset) {
    switch (preset) {
        case FanCurveViewPreset::quiet:
            return tr("Quiet curve", "Quiet curve", "Fan control: footer name of the quiet preset");
        case FanCurveViewPreset::balanced:
            return tr("Balanced curve", "Balanced curve", "Fan control: footer name of the balanced preset");
        case FanCurveViewPreset::performance:
            return tr("Maximum performance curve", "Maximum performance curve",
                      "Fan control: footer name of the performance preset");
        case FanCurveViewPreset::custom:
            break;
    }
    return tr("Custom curve", "Custom curve", "Fan control: footer name of the user's own curve");
}

// `restoredElsewhere` breaks out to the final return; every message shares one translator comment.
std::string message(FanControlRow::Issue issue) {
    using Issue = FanControlRow::Issue;
    constexpr std::string_view comment = "Fan control: why a fan went back to automatic";
    switch (issue) {
        case Issue::thermalProtection:
            return tr("Back to automatic: the Mac got too hot.", "Back to automatic: the Mac got too hot.",
                      comment);
        case Issue::busy:
            return tr("Another user of this Mac is controlling the fans.",
                      "Another user of this Mac is controlling the fans.", comment);
        case Issue::rejected:
            return tr("Back to automatic: the Mac didn\u2019t accept that speed.",
                      "Back to automatic: the Mac didn\u2019t accept that speed.", comment);
        case Issue::notResponding:
            return tr("Back to automatic: the helper isn\u2019t responding.",
                      "Back to automatic: the helper isn\u2019t responding.", comment);
        case Issue::lowBattery:
            return tr("Back to automatic: the battery is very low.",
                      "Back to automatic: the battery is very low.", comment);
        case Issue::notAtConsole:
            return tr("Back to automatic: fan control needs someone at this Mac.",
                      "Back to automatic: fan control needs someone at this Mac.", comment);
        case Issue::noLoginManager:
            return tr(
                "Back to automatic: no session at this computer\u2019s screen can be known, since no login "
                "manager (systemd-logind) runs on this system. Fan control works where logind runs, for "
                "the user logged in at the screen.",
                "Back to automatic: no session at this computer\u2019s screen can be known, since no login "
                "manager (systemd-logind) runs on this system. Fan control works where logind runs, for "
                "the user logged in at the screen.",
                comment);
        case Issue::restoredElsewhere:
            break;
    }
    return tr("Back to automatic: another copy of Varnel put the fans back.",
              "Back to automatic: another copy of Varnel put the fans back.", comment);
}

std::string modeMenuLabel(std::string_view fanTitle) {
    return replacingPlaceholder(tr("%@ mode", "%@ mode", "Fan control: spoken label of a fan's mode menu"),
                                fanTitle);
}

// The speed is checked before the preset, so a choice carrying an rpm reads "Fixed Speed" whatever
// else it holds.
std::string modeMenuValue(const FanControlRow::Choice& choice) {
    if (choice.rpm()) return fixedSpeed();
    if (const auto preset = choice.preset()) return fullTitle(*preset);
    return automatic();
}

// Each item's checkmark is set from the row's current choice. The fixed item carries a choice only
// when the row knows a starting speed; without one, choosing it does nothing. Curve items use
// `title(preset)` and are checked when the row's preset equals theirs, so an absent preset checks
// none of them.
ModeMenu modeMenu(const FanControlRow& row) {
    using Choice = FanControlRow::Choice;
    const Choice::Kind kind = row.choice.kind();
    ModeMenu menu;
    menu.modes.push_back({automatic(), kind == Choice::Kind::automatic, Choice::automatic()});
    std::optional<Choice> fixedChoice;
    if (const auto starting = row.startingRPM()) fixedChoice = Choice::fixed(*starting);
    menu.modes.push_back({fixedSpeed(), kind == Choice::Kind::fixed, fixedChoice});
    menu.curveSection = curve();
    for (const FanCurveViewPreset preset : allFanCurveViewPresets)
        menu.curves.push_back({title(preset), row.choice.preset() == preset, Choice::curve(preset)});
    return menu;
}

// Only the `requiresApproval` case yields a status; a missing state or any other case gives none.
std::optional<FanControlSectionModel::Status> cardStatus(const FanControlViewModel& model) {
    const auto& state = model.state();
    if (!state || state->value() != FanControlViewModel::State::Case::requiresApproval) return std::nullopt;
    return FanControlSectionModel::status(*state, model.approval);
}

// Gives null when there is no state, the state does not show control, no row has that index, or
// the first matching row has no speed range. Later rows with the same index are never reached.
const FanControlRow* controlledFan(const FanControlViewModel& model, int fanIndex) {
    if (!model.state() || !model.state()->showsControl()) return nullptr;
    const auto& fans = model.fans();
    const auto row =
        std::find_if(fans.begin(), fans.end(), [&](const auto& fan) { return fan.index == fanIndex; });
    if (row == fans.end() || !row->range()) return nullptr;
    return &*row;
}

// The dragged speed wins over the chosen one. Nothing shows when there is no value or issue and
// the choice is either applied or automatic. Example: an applied fixed choice at 2000 shows 2000
// in the primary colour with no status line. An unapplied curve choice shows with no value and
// "Applying…". An issue always replaces "Applying…".
FixedControl fixedControl(const FanControlRow& row, std::optional<double> dragged) {
    FixedControl control;
    control.value = dragged ? dragged : row.choice.rpm();
    const bool automaticChoice = row.choice.kind() == FanControlRow::Choice::Kind::automatic;
    if (!control.value && !row.issue && (row.isApplied || automaticChoice)) return control;
    control.shows = true;
    control.targetApplied = row.isApplied;
    if (row.issue)
        control.status = message(*row.issue);
    else if (!row.isApplied && !automaticChoice)
        control.status = applying();
    return control;
}

// Fans without a preset are skipped, and the first preset seen is compared with the rest. Quiet,
// none, quiet gives "Quiet curve"; quiet, balanced gives "Different curves".
std::optional<std::string> footerTitle(const FanControlViewModel& model) {
    if (!model.state() || !model.state()->showsControl()) return std::nullopt;
    std::optional<FanCurveViewPreset> first;
    bool same = true;
    for (const FanControlRow& fan : model.fans()) {
        const auto preset = fan.choice.preset();
        if (!preset) continue;
        if (!first)
            first = preset;
        else if (*first != *preset)
            same = false;
    }
    if (!first) return std::nullopt;
    return same ? fullTitle(*first) : differentCurves();
}

// An unreadable GPU takes precedence over the active or standby line. An unknown usage is shown as
// an em dash inside either line.
std::optional<std::string> gpuTriggerStatus(const FanControlViewModel& model) {
    if (!model.gpuTriggerOn()) return std::nullopt;
    if (model.gpuUnreadable())
        return tr("Can\u2019t read the GPU", "Can\u2019t read the GPU",
                  "Fan control: the GPU's use cannot be read");
    const std::string usage = wholePercent(model.gpuUsage());
    if (model.gpuActive())
        return replacingPlaceholder(
            tr("Active (GPU %@)", "Active (GPU %@)", "Fan control: the curves run; %@ is the GPU's use"),
            usage);
    return replacingPlaceholder(
        tr("Standby (GPU %@)", "Standby (GPU %@)", "Fan control: the curves wait; %@ is the GPU's use"),
        usage);
}

// Only `VNFormat::percent` formats the label, so its spacing and rounding are whatever that
// function gives.
std::string thresholdLabel(double threshold) { return VNFormat::percent(threshold); }

// Empty rather than none while off, so the spoken value can always be set.
std::string gpuTriggerSpokenValue(const FanControlViewModel& model) {
    if (!model.gpuTriggerOn()) return {};
    return wholePercent(model.gpuThreshold());
}

}  // namespace varnel::FanControls
