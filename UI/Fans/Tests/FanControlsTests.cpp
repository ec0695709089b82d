/*
 * Checks the presentation helpers in FanControls against a FanControlViewModel and FanControlRow
 * values built here. The helpers covered are the fixed-speed control, which fan may be controlled,
 * the mode menu, the footer, chip and spoken titles, issue messages and the GPU trigger status.
 * Most tests run a table of cases through one helper and compare whole results, so each row
 * documents one rule. The model is filled through its setters before each query.
 */
#include "UI/Fans/FanControls.h"

#include <gtest/gtest.h>

namespace varnel {
namespace fan_controls_tests {

using Choice = FanControlRow::Choice;
using Issue = FanControlRow::Issue;
using State = FanControlViewModel::State;

// Builds a row named from its zero-based index, so index 0 is "Fan 1". It reads 2000 rpm and has a
// default range of 1200 to 6000 rpm; tests pass nullopt or equal limits to make the range
// unusable.
FanControlRow fan(int index, Choice choice, bool applied = true, std::optional<Issue> issue = std::nullopt,
                  std::optional<double> minimum = 1200, std::optional<double> maximum = 6000) {
    return FanControlRow(index, "Fan " + std::to_string(index + 1), 2000, minimum, maximum, std::nullopt,
                         choice, applied, issue);
}

// Rows written as {} expect the default FixedControl, which the table uses for a hidden control. A
// fixed choice always shows with its speed. An unapplied choice says Applying unless an issue
// replaces that status. A curve shows, without a speed, only while unapplied or with an issue.
// Automatic shows only when an issue such as thermal protection put the fan back.
TEST(FanControls, FixedControlFollowsTheTableOfChoiceIssueAndApplied) {
    struct Case {
        Choice choice;
        std::optional<Issue> issue;
        bool applied;
        FanControls::FixedControl expected;
    };
    const std::string hot = "Back to automatic: the computer got too hot.";
    const std::string applying = "Applying\u2026";
    const Case cases[] = {
        {Choice::fixed(3000), std::nullopt, true, {true, 3000, true, std::nullopt}},
        {Choice::fixed(3000), std::nullopt, false, {true, 3000, false, applying}},
        {Choice::fixed(3000), Issue::thermalProtection, true, {true, 3000, true, hot}},
        {Choice::fixed(3000), Issue::thermalProtection, false, {true, 3000, false, hot}},
        {Choice::curve(FanCurveViewPreset::quiet), std::nullopt, true, {}},
        {Choice::curve(FanCurveViewPreset::quiet),
         std::nullopt,
         false,
         {true, std::nullopt, false, applying}},
        {Choice::curve(FanCurveViewPreset::quiet),
         Issue::thermalProtection,
         false,
         {true, std::nullopt, false, hot}},
        {Choice::automatic(), std::nullopt, true, {}},
        {Choice::automatic(), std::nullopt, false, {}},
        {Choice::automatic(), Issue::thermalProtection, true, {true, std::nullopt, true, hot}},
    };
    for (const Case& c : cases) {
        // The trace prints the choice kind as a number with the issue and applied flags, so a
        // failing row can be told apart inside the loop.
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.choice.kind()) << " issue "
                                          << c.issue.has_value() << " applied " << c.applied);
        EXPECT_EQ(FanControls::fixedControl(fan(0, c.choice, c.applied, c.issue), std::nullopt), c.expected);
    }
}

// A dragged speed, the second argument, overrides the row: the control shows that speed with no
// status, even for a curve or an unapplied fixed speed.
TEST(FanControls, DraggedSpeedReplacesTheChoiceWhateverItIs) {
    const auto control = FanControls::fixedControl(fan(0, Choice::curve(FanCurveViewPreset::quiet)), 4100);
    EXPECT_TRUE(control.shows);
    EXPECT_EQ(control.value, 4100);
    EXPECT_EQ(control.status, std::nullopt);
    EXPECT_EQ(FanControls::fixedControl(fan(0, Choice::fixed(2000), false), 4100).value, 4100);
}

// controlledFan returns a row only in the ready or active state and only for a fan with a usable
// range. Fan 1 has a minimum of 0, fan 2 no maximum and fan 3 equal limits, and index 9 names no
// fan, so each gives nullptr even when ready.
TEST(FanControls, ControlledFanNeedsAShowingStateAndARange) {
    FanControlViewModel model;
    model.setFans({fan(0, Choice::automatic()), fan(1, Choice::automatic(), true, std::nullopt, 0, 6000),
                   fan(2, Choice::automatic(), true, std::nullopt, 1200, std::nullopt),
                   fan(3, Choice::automatic(), true, std::nullopt, 3000, 3000)});
    // Every state without control, and no state at all, hides even fan 0, whose range is good.
    for (const std::optional<State> state :
         {std::optional<State>(), std::optional(State::off()), std::optional(State::notOffered()),
          std::optional(State::requiresDeveloperID()), std::optional(State::requiresApproval()),
          std::optional(State::unavailable(State::Unavailable::failed))}) {
        model.setState(state);
        EXPECT_EQ(FanControls::controlledFan(model, 0), nullptr);
    }
    for (const State state : {State::ready(), State::active()}) {
        model.setState(state);
        ASSERT_NE(FanControls::controlledFan(model, 0), nullptr);
        EXPECT_EQ(FanControls::controlledFan(model, 0)->index, 0);
        for (const int without : {1, 2, 3, 9})
            EXPECT_EQ(FanControls::controlledFan(model, without), nullptr);
    }
}

// The menu lists Automatic and Fixed Speed as modes and the four presets under a Curve section,
// and checks only the current choice. Fixed Speed starts from the current rpm rounded up to a 50
// rpm step, so 1234 becomes 1250. With no reading it starts from the 1200 minimum, and with no
// maximum it carries no choice.
TEST(FanControls, ModeMenuChecksTheCurrentModeAndFixedSpeedStartsOnTheGrid) {
    const auto titles = [](const std::vector<FanControls::ModeMenuItem>& items) {
        std::vector<std::string> list;
        for (const auto& item : items)
            list.push_back(item.title);
        return list;
    };
    const auto checked = [](const FanControls::ModeMenu& menu) {
        std::vector<std::string> list;
        for (const auto* items : {&menu.modes, &menu.curves})
            for (const auto& item : *items)
                if (item.checked) list.push_back(item.title);
        return list;
    };
    FanControlRow row(0, "Left fan", 1234, 1200, 6000, std::nullopt, Choice::automatic());
    FanControls::ModeMenu menu = FanControls::modeMenu(row);
    EXPECT_EQ(titles(menu.modes), (std::vector<std::string>{"Automatic", "Fixed Speed"}));
    EXPECT_EQ(menu.curveSection, "Curve");
    EXPECT_EQ(titles(menu.curves),
              (std::vector<std::string>{"Quiet", "Balanced", "Maximum Performance", "Custom"}));
    EXPECT_EQ(checked(menu), std::vector<std::string>{"Automatic"});
    EXPECT_EQ(menu.modes[0].choice, Choice::automatic());
    EXPECT_EQ(menu.modes[1].choice, Choice::fixed(1250));
    EXPECT_EQ(menu.curves[3].choice, Choice::curve(FanCurveViewPreset::custom));

    row.rpm.reset();
    row.choice = Choice::curve(FanCurveViewPreset::performance);
    menu = FanControls::modeMenu(row);
    EXPECT_EQ(menu.modes[1].choice, Choice::fixed(1200));
    EXPECT_EQ(checked(menu), std::vector<std::string>{"Maximum Performance"});
    row.choice = Choice::fixed(3000);
    EXPECT_EQ(checked(FanControls::modeMenu(row)), std::vector<std::string>{"Fixed Speed"});
    // Without a range there is no speed to start from: the item asks for nothing.
    row.maximumRPM.reset();
    EXPECT_EQ(FanControls::modeMenu(row).modes[1].choice, std::nullopt);
}

// The footer names the preset when every fan on a curve uses the same one and says Different
// curves otherwise. Fans on fixed or automatic are ignored, and no footer appears when no fan is
// on a curve.
TEST(FanControls, FooterNamesTheCurveOfEveryFanOnACurve) {
    struct Case {
        std::vector<Choice> choices;
        std::optional<std::string> expected;
    };
    const auto balanced = Choice::curve(FanCurveViewPreset::balanced);
    const auto quiet = Choice::curve(FanCurveViewPreset::quiet);
    const Case cases[] = {
        {{balanced, balanced}, "Balanced curve"},
        {{balanced, quiet}, "Different curves"},
        {{Choice::fixed(2000), quiet}, "Quiet curve"},
        {{Choice::automatic(), Choice::fixed(2000)}, std::nullopt},
        {{Choice::curve(FanCurveViewPreset::performance)}, "Maximum performance curve"},
        {{Choice::curve(FanCurveViewPreset::custom), Choice::automatic()}, "Custom curve"},
    };
    FanControlViewModel model;
    model.setState(State::active());
    // Fans are renumbered from 0 for each case, so the model holds just that case's fans.
    for (const Case& c : cases) {
        std::vector<FanControlRow> fans;
        for (const Choice& choice : c.choices)
            fans.push_back(fan(static_cast<int>(fans.size()), choice));
        model.setFans(fans);
        EXPECT_EQ(FanControls::footerTitle(model), c.expected);
    }
    // A fan without a speed range still counts; a state without control shows no footer.
    model.setFans({fan(0, quiet, true, std::nullopt, std::nullopt, std::nullopt)});
    EXPECT_EQ(FanControls::footerTitle(model), "Quiet curve");
    model.setState(State::requiresApproval());
    EXPECT_EQ(FanControls::footerTitle(model), std::nullopt);
}

// Chips use a short mode name, while the spoken menu value names the preset of a curve.
TEST(FanControls, ChipTitlesAndSpokenTexts) {
    EXPECT_EQ(FanControls::chipTitle(Choice::fixed(1)), "Fixed");
    EXPECT_EQ(FanControls::chipTitle(Choice::curve(FanCurveViewPreset::quiet)), "Curve");
    EXPECT_EQ(FanControls::chipTitle(Choice::automatic()), "Auto");
    EXPECT_EQ(FanControls::modeMenuLabel("Left fan"), "Left fan mode");
    EXPECT_EQ(FanControls::modeMenuValue(Choice::fixed(1)), "Fixed Speed");
    EXPECT_EQ(FanControls::modeMenuValue(Choice::curve(FanCurveViewPreset::custom)), "Custom curve");
    EXPECT_EQ(FanControls::modeMenuValue(Choice::automatic()), "Automatic");
}

// Each issue maps to one fixed sentence; all but busy begin by saying the fan went back to
// automatic.
TEST(FanControls, IssueMessagesSayWhatIsTrueHere) {
    const std::pair<Issue, std::string> cases[] = {
        {Issue::thermalProtection, "Back to automatic: the computer got too hot."},
        {Issue::busy, "Another user of this computer is controlling the fans."},
        {Issue::rejected, "Back to automatic: the fan driver didn\u2019t accept that speed."},
        {Issue::notResponding, "Back to automatic: the helper isn\u2019t responding."},
        {Issue::lowBattery, "Back to automatic: the battery is very low."},
        {Issue::notAtConsole, "Back to automatic: fan control needs someone at this computer\u2019s screen."},
        {Issue::restoredElsewhere, "Back to automatic: another copy of Varnel put the fans back."},
        {Issue::noLoginManager,
         "Back to automatic: no session at this computer\u2019s screen can be known, since no login manager "
         "(systemd-logind) runs on this system. Fan control works where logind runs, for the user logged in "
         "at "
         "the screen."},
    };
    for (const auto& [issue, text] : cases)
        EXPECT_EQ(FanControls::message(issue), text);
}

TEST(FanControls, GPUTriggerStatusAndSpokenValue) {
    struct Case {
        bool on;
        bool unreadable;
        bool active;
        std::optional<double> usage;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {false, true, true, 0.5, std::nullopt},
        {true, true, true, 0.5, "Can\u2019t read the GPU"},
        {true, false, true, 0.5, "Active (GPU 50\u202f%)"},
        {true, false, false, 0.12, "Standby (GPU 12\u202f%)"},
        {true, false, false, std::nullopt, "Standby (GPU \u2014)"},
        {true, false, true, std::nullopt, "Active (GPU \u2014)"},
    };
    // One model is reused, so each case sets all four inputs and no value carries over from the
    // previous row.
    FanControlViewModel model;
    for (const Case& c : cases) {
        model.setGPUTriggerOn(c.on);
        model.setGPUUnreadable(c.unreadable);
        model.setGPUActive(c.active);
        model.setGPUUsage(c.usage);
        EXPECT_EQ(FanControls::gpuTriggerStatus(model), c.expected);
    }
    // The spoken value gives the threshold as a percent only while the trigger is on and is an
    // empty string when it is off; thresholdLabel formats a fraction the same way.
    model.setGPUThreshold(0.75);
    EXPECT_EQ(FanControls::gpuTriggerSpokenValue(model), "75\u202f%");
    model.setGPUTriggerOn(false);
    EXPECT_EQ(FanControls::gpuTriggerSpokenValue(model), "");
    EXPECT_EQ(FanControls::thresholdLabel(0.25), "25\u202f%");
}

}  // namespace fan_controls_tests
}  // namespace varnel
