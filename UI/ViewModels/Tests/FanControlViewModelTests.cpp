/*
 * Checks the fan control view model and its row, choice, state and preset values. A fan row rounds
 * its current and target speeds, offers a range only for sane limits and derives a starting speed
 * and title. The model announces a write only when the value differs, except installed actions,
 * which always announce, and a curve temperature, which announces only when its shown whole-degree
 * text changes in the current unit. A fan's custom curve falls back from its own entry to the
 * common curve.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>
#include "UI/ViewModels/FanControlViewModel.h"
#include "UI/ViewModels/Tests/Support/WriteCases.h"

namespace varnel {
namespace fan_control_view_model_tests {

using testing::announcementsOf;
using testing::expectAnnouncements;
using testing::writeCase;
using State = FanControlViewModel::State;
using Choice = FanControlRow::Choice;
using Curve = FanControlViewModel::Curve;

// Two rows that differ in index, name and speed; the second also has a target of 3000 and a fixed
// choice of 3000, and the first has no target.
std::vector<FanControlRow> twoFans() {
    return {FanControlRow(0, "Fan 1", 2000, 1200, 5800, std::nullopt),
            FanControlRow(1, "Fan 2", 2100, 1200, 5800, 3000, Choice::fixed(3000), false)};
}

// A new model has no state, no fans or curves, a GPU threshold of 0.5 and Celsius; uninstalled
// `saveCurve` answers false and the other actions do nothing.
TEST(FanControlViewModel, StartsUnboundWithActionsThatDoNothing) {
    const FanControlViewModel model;
    EXPECT_EQ(model.state(), std::nullopt);
    EXPECT_TRUE(model.fans().empty());
    EXPECT_TRUE(model.factoryCurves().empty());
    EXPECT_TRUE(model.customCurve().empty());
    EXPECT_TRUE(model.separateCurves().empty());
    EXPECT_EQ(model.gpuThreshold(), 0.5);
    EXPECT_EQ(model.temperatureUnit(), TemperatureUnit::celsius);
    EXPECT_FALSE(model.actions().saveCurve({{50, 0}, {90, 1}}, std::nullopt));
    EXPECT_FALSE(model.actions().saveCurve({}, 1));
    model.actions().setEnabled(true);
    model.actions().openSystemSettings();
    model.actions().refreshStatus();
    model.actions().setChoice(0, Choice::automatic());
    model.actions().joinCurve(1);
    model.actions().setGPUTrigger(true, 0.75);
    model.actions().openCurveEditor();
}

TEST(FanControlViewModel, AnEqualValueIsStoredSilentlyAndAChangeAnnouncesOnce) {
    using M = FanControlViewModel;
    // Only the second fan's speed changes, from 2100 to 2200, to show that one field inside a row
    // makes the lists unequal.
    std::vector<FanControlRow> faster = twoFans();
    faster[1].rpm = 2200;
    const Curve curve{{40, 0}, {90, 1}};
    expectAnnouncements<M>({
        writeCase<M>("equal fans", VARNEL_PROPERTY(fans, setFans), twoFans(), twoFans(), 0),
        writeCase<M>("one rpm changed", VARNEL_PROPERTY(fans, setFans), twoFans(), faster, 1),
        writeCase<M>("a fan fewer", VARNEL_PROPERTY(fans, setFans), twoFans(),
                     std::vector<FanControlRow>{twoFans()[0]}, 1),
        writeCase<M>("equal state", VARNEL_PROPERTY(state, setState), std::optional(State::ready()),
                     std::optional(State::ready()), 0),
        writeCase<M>("other reason", VARNEL_PROPERTY(state, setState),
                     std::optional(State::unavailable(State::Unavailable::failed)),
                     std::optional(State::unavailable(State::Unavailable::hardwareMismatch)), 1),
        writeCase<M>("equal curve", VARNEL_PROPERTY(customCurve, setCustomCurve), curve, curve, 0),
        writeCase<M>("moved point", VARNEL_PROPERTY(customCurve, setCustomCurve), curve,
                     Curve{{40, 0}, {90, 0.9}}, 1),
        writeCase<M>("equal separate", VARNEL_PROPERTY(separateCurves, setSeparateCurves),
                     std::map<int, Curve>{{1, curve}}, std::map<int, Curve>{{1, curve}}, 0),
        writeCase<M>("other fan", VARNEL_PROPERTY(separateCurves, setSeparateCurves),
                     std::map<int, Curve>{{1, curve}}, std::map<int, Curve>{{2, curve}}, 1),
        writeCase<M>("usage none to none", VARNEL_PROPERTY(gpuUsage, setGPUUsage), std::optional<double>(),
                     std::optional<double>(), 0),
        writeCase<M>("usage to a value", VARNEL_PROPERTY(gpuUsage, setGPUUsage), std::optional<double>(),
                     std::optional<double>(0.4), 1),
        writeCase<M>("equal threshold", VARNEL_PROPERTY(gpuThreshold, setGPUThreshold), 0.75, 0.75, 0),
        writeCase<M>("unit", VARNEL_PROPERTY(temperatureUnit, setTemperatureUnit), TemperatureUnit::celsius,
                     TemperatureUnit::fahrenheit, 1),
    });
}

// An empty action set is installed again each time and still announces both times, as closures
// cannot be compared.
TEST(FanControlViewModel, InstallingAnActionAlwaysAnnounces) {
    FanControlViewModel model;
    EXPECT_EQ(announcementsOf([&] { (void)model.actions(); }, [&] { model.setActions({}); }), 1);
    EXPECT_EQ(announcementsOf([&] { (void)model.actions(); }, [&] { model.setActions({}); }), 1);
    // Installed empty, `saveCurve` answers false and the rest do nothing.
    EXPECT_FALSE(model.actions().saveCurve({{40, 0}, {90, 1}}, std::nullopt));
    model.actions().setChoice(0, FanControlRow::Choice::automatic());
}

// Speeds round to the nearest whole RPM: 950.5 becomes 951 and the target 950.4 becomes 950, while
// the limits keep their fractions.
TEST(FanControlViewModel, RowsRoundTheCurrentAndTargetSpeedsOnly) {
    const FanControlRow row(0, "Fan", 950.5, 800.7, 5800.2, 950.4);
    EXPECT_EQ(row.rpm, 951);
    EXPECT_EQ(row.targetRPM, 950);
    EXPECT_EQ(row.minimumRPM, 800.7);
    EXPECT_EQ(row.maximumRPM, 5800.2);
    // A row built without a speed has no RPM.
    EXPECT_EQ(FanControlRow(0, "Fan").rpm, std::nullopt);
}

// A range needs both limits, a minimum above zero and a minimum below the maximum; a zero minimum,
// equal limits or reversed limits give none.
TEST(FanControlViewModel, RangeNeedsBothLimitsWithAPositiveMinimumBelowTheMaximum) {
    const struct {
        std::optional<double> minimum, maximum;
        bool hasRange;
    } cases[] = {
        {1200, 5800, true},          {0, 5800, false},    {3000, 3000, false}, {std::nullopt, 5800, false},
        {1200, std::nullopt, false}, {5800, 1200, false},
    };
    for (const auto& c : cases) {
        const FanControlRow row(0, "Fan", 2000, c.minimum, c.maximum);
        EXPECT_EQ(row.range().has_value(), c.hasRange)
            << c.minimum.value_or(-1) << "…" << c.maximum.value_or(-1);
        // Without a range there is no starting speed either.
        if (!c.hasRange) {
            EXPECT_EQ(row.startingRPM(), std::nullopt);
        }
    }
}

// The starting speed is the current speed rounded to a multiple of 50 and clamped to the limits:
// 2474/50 is 49.48, giving 2450; 2475 gives 49.5, rounded up to 2500; 6000 clamps to 5800; 900
// rounds to 900 and clamps up to 1200; no speed starts at the minimum.
TEST(FanControlViewModel, StartingSpeedIsTheCurrentSpeedOnA50RPMStepWithinTheLimits) {
    const struct {
        std::optional<double> rpm;
        double starting;
    } cases[] = {{std::nullopt, 1200}, {2474, 2450}, {2475, 2500}, {6000, 5800}, {900, 1200}};
    for (const auto& c : cases)
        EXPECT_EQ(FanControlRow(0, "Fan", c.rpm, 1200, 5800).startingRPM(), c.starting) << c.rpm.value_or(-1);
}

// A known position names the fan whatever the count; without one, a single fan is just "Fan" and
// several are numbered from index plus one.
TEST(FanControlViewModel, TitlesFollowThePositionThenTheCount) {
    EXPECT_EQ(FanControlRow::titleFor(0, std::nullopt, 1), "Fan");
    EXPECT_EQ(FanControlRow::titleFor(0, std::nullopt, 2), "Fan 1");
    EXPECT_EQ(FanControlRow::titleFor(1, std::nullopt, 2), "Fan 2");
    EXPECT_EQ(FanControlRow::titleFor(1, SensorFanPosition::left, 1), "Left fan");
    EXPECT_EQ(FanControlRow::titleFor(0, SensorFanPosition::left, 3), "Left fan");
    EXPECT_EQ(FanControlRow::titleFor(0, SensorFanPosition::right, 2), "Right fan");
}

// A write announces only when the temperature's whole-degree text changes; when it does not, the
// earlier value is kept.
TEST(FanControlViewModel, CurveTemperatureMovesOnlyWhenItsShownTextChanges) {
    FanControlViewModel model;
    const auto set = [&](std::optional<double> celsius) {
        return announcementsOf([&] { (void)model.curveTemperature(); },
                               [&] { model.setCurveTemperature(celsius); });
    };
    EXPECT_EQ(set(72.2), 1);
    // 72.4 is not stored, so 72.2 is still read back below.
    EXPECT_EQ(set(72.4), 0);  // both read 72 °C
    EXPECT_EQ(model.curveTemperature(), 72.2);
    // 72.6 reads as 73 °C, so it is stored and announced.
    EXPECT_EQ(set(72.6), 1);
    EXPECT_EQ(model.curveTemperature(), 72.6);
    EXPECT_EQ(set(std::nullopt), 1);
    EXPECT_EQ(set(std::nullopt), 0);
    EXPECT_EQ(model.curveTemperature(), std::nullopt);

    // A change of unit alone leaves the stored value; the next text is made in the new unit.
    EXPECT_EQ(set(20.0), 1);
    // Changing the unit alone leaves the stored 20 °C in place; later comparisons use Fahrenheit
    // text.
    model.setTemperatureUnit(TemperatureUnit::fahrenheit);
    EXPECT_EQ(model.curveTemperature(), 20.0);
    EXPECT_EQ(set(20.2), 0);  // 68.36 °F shows as 68 °F, as 20 °C did
    EXPECT_EQ(set(20.4), 1);  // 68.72 °F shows as 69 °F
}

// A fan with its own curve gets it; any other fan, or no fan, gets the common curve.
TEST(FanControlViewModel, CustomCurveForAFanIsItsOwnElseTheCommonOne) {
    FanControlViewModel model;
    const Curve common{{50, 0}, {90, 1}}, own{{40, 0.2}, {80, 1}};
    model.setCustomCurve(common);
    EXPECT_EQ(model.customCurve(1), common);
    model.setSeparateCurves({{1, own}});
    EXPECT_EQ(model.customCurve(1), own);
    EXPECT_EQ(model.customCurve(0), common);
    EXPECT_EQ(model.customCurve(std::nullopt), common);
}

// Raw values are the lower-case case names and parse back exactly; titles may differ from them, as
// for `performance`.
TEST(FanControlViewModel, PresetsHaveLowerCaseRawValuesAndTheirTitles) {
    const struct {
        FanCurveViewPreset preset;
        const char* raw;
        const char* title;
    } cases[] = {
        {FanCurveViewPreset::quiet, "quiet", "Quiet"},
        {FanCurveViewPreset::balanced, "balanced", "Balanced"},
        {FanCurveViewPreset::performance, "performance", "Maximum Performance"},
        {FanCurveViewPreset::custom, "custom", "Custom"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.preset), c.raw);
        EXPECT_EQ(fanCurveViewPresetFromRawValue(c.raw), c.preset);
        EXPECT_EQ(title(c.preset), c.title);
    }
    // Parsing is exact: capitals, an empty string, a title word or a trailing space are refused.
    for (const char* refused : {"Quiet", "", "Custom", "maximum", "quiet "})
        EXPECT_EQ(fanCurveViewPresetFromRawValue(refused), std::nullopt) << refused;
}

// Controls show only when ready or active; `notOffered`, `off` and `requiresDeveloperID` read as
// off, while unavailable and approval-pending states read as on.
TEST(FanControlViewModel, StateSwitchAndControlsFollowTheCase) {
    const struct {
        State state;
        bool isOn, showsControl;
    } cases[] = {
        {State::unavailable(State::Unavailable::failed), true, false},
        {State::unavailable(State::Unavailable::hardwareMismatch), true, false},
        {State::notOffered(), false, false},
        {State::off(), false, false},
        {State::requiresDeveloperID(), false, false},
        {State::requiresApproval(), true, false},
        {State::ready(), true, true},
        {State::active(), true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.state.isOn(), c.isOn) << static_cast<int>(c.state.value());
        EXPECT_EQ(c.state.showsControl(), c.showsControl) << static_cast<int>(c.state.value());
    }
}

// Choices compare by case and payload, so a fixed speed of 0 still differs from automatic.
TEST(FanControlViewModel, ChoicesAreEqualByCaseAndPayload) {
    EXPECT_EQ(Choice::fixed(2000), Choice::fixed(2000));
    EXPECT_NE(Choice::fixed(2000), Choice::fixed(2050));
    EXPECT_EQ(Choice::curve(FanCurveViewPreset::quiet), Choice::curve(FanCurveViewPreset::quiet));
    EXPECT_NE(Choice::curve(FanCurveViewPreset::quiet), Choice::curve(FanCurveViewPreset::custom));
    EXPECT_NE(Choice::automatic(), Choice::curve(FanCurveViewPreset::custom));
    EXPECT_NE(Choice::automatic(), Choice::fixed(0));
}

}  // namespace fan_control_view_model_tests
}  // namespace varnel
