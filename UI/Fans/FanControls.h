#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "UI/Fans/FanControlSectionModel.h"
#include "UI/ViewModels/FanControlViewModel.h"

/// What the fans card's controls show, decided without a display: the chip, the menu's spoken
/// texts, the fixed-speed control's parts, the footer and the GPU trigger's status, with their
/// texts. Main thread only, as the model.
namespace varnel::FanControls {

// Texts looked up once per process and kept.
const std::string& automatic();        // "Automatic" (key "fans.mode.automatic")
const std::string& fixed();            // "Fixed" (key "fans.mode.fixed")
const std::string& fixedSpeed();       // "Fixed Speed"
const std::string& curve();            // "Curve" (key "fans.mode.curve")
const std::string& differentCurves();  // "Different curves"
const std::string& editCurve();        // "Edit Curve…"
const std::string& applying();         // "Applying…"
const std::string& target();           // "Target" (key "fans.target")
const std::string& whenGPUIsBusy();    // "When GPU is busy"

/// The chip of a fan's mode menu: "Fixed", "Curve" or "Auto" (looked up at each call).
std::string chipTitle(const FanControlRow::Choice& choice);
/// "Quiet curve", "Balanced curve", "Maximum performance curve", "Custom curve".
std::string fullTitle(FanCurveViewPreset preset);
/// Why a fan went back to automatic, in the words of this system.
std::string message(FanControlRow::Issue issue);
/// The spoken label of a fan's mode menu: "%@ mode" with the fan's title.
std::string modeMenuLabel(std::string_view fanTitle);
/// The spoken value of a fan's mode menu: "Fixed Speed", a preset's full title or "Automatic".
std::string modeMenuValue(const FanControlRow::Choice& choice);

/// One item of a fan's mode menu: its text, whether it bears the checkmark, and the choice it asks
/// for (none: choosing it does nothing).
struct ModeMenuItem {
    std::string title;
    bool checked = false;
    std::optional<FanControlRow::Choice> choice;
    friend bool operator==(const ModeMenuItem&, const ModeMenuItem&) = default;
};
/// A fan's mode menu: "Automatic" and "Fixed Speed" (at the fan's starting speed), then the section
/// "Curve" with the four presets; the fan's current mode bears the only checkmark.
struct ModeMenu {
    std::vector<ModeMenuItem> modes;
    std::string curveSection;
    std::vector<ModeMenuItem> curves;
};
ModeMenu modeMenu(const FanControlRow& row);

/// What the fans card says of fan control while the helper waits for its approval or was refused
/// it: the settings section's status, title and detail (on the supervisor's road root's command);
/// none in every other state, approved included, where the per-fan controls say the rest.
std::optional<FanControlSectionModel::Status> cardStatus(const FanControlViewModel& model);

/// The fan of `fanIndex` whose per-fan controls show: only while the state shows control, the
/// first row of that index, and only when it has a speed range.
const FanControlRow* controlledFan(const FanControlViewModel& model, int fanIndex);

/// The fixed-speed control under a fan, with `dragged` the speed under the pointer while the
/// knob is dragged. Nothing shows when `shows` is false.
struct FixedControl {
    bool shows = false;
    /// The slider's and the target's speed; none when neither shows.
    std::optional<double> value;
    /// The target's speed is drawn in the primary colour (applied) or the secondary one.
    bool targetApplied = false;
    /// The line under the slider: the issue, "Applying…", or none.
    std::optional<std::string> status;
    friend bool operator==(const FixedControl&, const FixedControl&) = default;
};
FixedControl fixedControl(const FanControlRow& row, std::optional<double> dragged);

/// The footer's curve name: the full title when every fan on a curve follows the same preset,
/// "Different curves" otherwise; none (no footer) while the state does not show control or no fan
/// follows a curve.
std::optional<std::string> footerTitle(const FanControlViewModel& model);

/// The line under the GPU trigger row; none while the trigger is off.
std::optional<std::string> gpuTriggerStatus(const FanControlViewModel& model);
/// The thresholds the trigger row offers, in order.
inline constexpr double gpuThresholds[] = {0.25, 0.5, 0.75};
/// A threshold's label: its whole percent, a narrow no-break space and "%".
std::string thresholdLabel(double threshold);
/// The trigger's spoken value: the threshold's whole percent while on, empty while off.
std::string gpuTriggerSpokenValue(const FanControlViewModel& model);

}  // namespace varnel::FanControls
