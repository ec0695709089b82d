/*
 * Checks FanCurveEditorState, which keeps a working curve, a chosen point and a scope over a
 * FanControlViewModel. The fixture acts for the application's save and join actions: it records
 * each call and writes the curve back into the model. Tests can then see both what the editor
 * asked for and what the model holds. Edits stay in the working curve until apply saves them or
 * revert or a scope change replaces them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "UI/Fans/FanCurveEditorState.h"

namespace varnel {
namespace fan_curve_editor_state_tests {

using Curve = FanCurveEditing::Curve;
using Chip = FanCurveEditorState::ScopeChip;

const Curve common{{40, 0}, {70, 0.4}, {95, 1}};
const Curve leftOwn{{50, 0.2}, {95, 0.8}};

/// A model with two fans, a common curve, the left fan's own curve and the quiet preset, whose
/// save stores the curve the way the application does unless `refuse` is set.
struct Fixture {
    FanControlViewModel model;
    // Each save's curve and fan in call order, nullopt for the common curve, including refused
    // saves.
    std::vector<std::pair<Curve, std::optional<int>>> saved;
    std::vector<int> joined;
    // When set, saves are recorded but report failure and leave the model unchanged.
    bool refuse = false;

    explicit Fixture(std::vector<FanControlRow> fans = {FanControlRow(0, "Left fan", 2000, 1200, 6000),
                                                        FanControlRow(1, "Right fan", 2100, 1300, 5800)}) {
        model.setFans(std::move(fans));
        model.setCustomCurve(common);
        model.setSeparateCurves({{0, leftOwn}});
        model.setFactoryCurves({{FanCurveViewPreset::quiet, Curve{{60, 0}, {95, 0.5}}}});
        FanControlViewModel::Actions actions;
        // A save for one fan sets that fan's own curve; a common save sets the common curve and
        // drops every fan's own curve.
        actions.saveCurve = [this](const Curve& curve, std::optional<int> fan) {
            saved.emplace_back(curve, fan);
            if (refuse) return false;
            if (fan) {
                auto separate = model.separateCurves();
                separate[*fan] = curve;
                model.setSeparateCurves(separate);
            } else {
                model.setCustomCurve(curve);
                model.setSeparateCurves({});
            }
            return true;
        };
        // Joining records the fan and erases its own curve so that it follows the common one.
        actions.joinCurve = [this](int fan) {
            joined.push_back(fan);
            auto separate = model.separateCurves();
            separate.erase(fan);
            model.setSeparateCurves(separate);
        };
        model.setActions(std::move(actions));
    }
};

// Two fans give a Both chip, more give All, and one fan gives no chips. The first chip, with no
// fan, starts chosen. "Left fan" appears as Left while "Fan 1" stays as it is.
TEST(FanCurveEditorState, ScopeChipsByFanCount) {
    Fixture two;
    FanCurveEditorState editor(two.model);
    EXPECT_EQ(editor.scopeChips(),
              (std::vector<Chip>{{std::nullopt, "Both", true}, {0, "Left", false}, {1, "Right", false}}));
    editor.setScope(1);
    EXPECT_EQ(editor.scopeChips()[2], (Chip{1, "Right", true}));
    EXPECT_FALSE(editor.scopeChips()[0].chosen);

    Fixture three({FanControlRow(0, "Fan 1"), FanControlRow(1, "Fan 2"), FanControlRow(2, "Left fan")});
    EXPECT_EQ(
        FanCurveEditorState(three.model).scopeChips(),
        (std::vector<Chip>{
            {std::nullopt, "All", true}, {0, "Fan 1", false}, {1, "Fan 2", false}, {2, "Left", false}}));

    Fixture one({FanControlRow(0, "Fan")});
    EXPECT_TRUE(FanCurveEditorState(one.model).scopeChips().empty());
}

// Changing scope drops edits and the selection and loads that scope's curve: the left fan's own
// curve, or the common one for a fan without its own.
TEST(FanCurveEditorState, OpensOnTheCommonCurveAndScopesDropEdits) {
    Fixture f;
    FanCurveEditorState editor(f.model);
    editor.show();
    EXPECT_EQ(editor.working(), common);
    editor.setWorking({{40, 0}, {95, 1}});
    editor.show();
    EXPECT_EQ(editor.working(), (Curve{{40, 0}, {95, 1}})) << "a later showing keeps the edits";
    editor.setSelected(1);
    editor.setScope(0);
    EXPECT_EQ(editor.working(), leftOwn);
    EXPECT_EQ(editor.selected(), std::nullopt);
    editor.setScope(1);
    EXPECT_EQ(editor.working(), common) << "a fan without its own curve follows the common one";
}

// Revert is enabled by any change, and apply only by a change that is also valid; the curve ending
// at {100, 0.5} changes but fails at 95 °C. After a successful apply the working curve equals the
// stored one, so both turn off.
TEST(FanCurveEditorState, RevertAndApplyEnabling) {
    Fixture f;
    FanCurveEditorState editor(f.model);
    editor.show();
    EXPECT_FALSE(editor.canRevert());
    EXPECT_FALSE(editor.canApply());
    editor.setWorking({{40, 0}, {100, 0.5}});
    EXPECT_TRUE(editor.canRevert());
    EXPECT_FALSE(editor.canApply()) << "too slow at 95 °C";
    editor.setWorking({{40, 0.1}, {70, 0.4}, {95, 1}});
    editor.setSelected(2);
    EXPECT_TRUE(editor.canApply());
    EXPECT_TRUE(editor.apply());
    EXPECT_EQ(f.saved.back(), std::pair(Curve{{40, 0.1}, {70, 0.4}, {95, 1}}, std::optional<int>()));
    EXPECT_EQ(editor.working(), f.model.customCurve());
    EXPECT_FALSE(editor.canRevert());
    EXPECT_FALSE(editor.canApply());

    editor.setWorking({{40, 0.2}, {95, 1}});
    editor.revert();
    EXPECT_EQ(editor.working(), f.model.customCurve());
    EXPECT_EQ(editor.selected(), 2u) << "Revert leaves the chosen index";
    editor.setSelected(5);
    EXPECT_EQ(editor.chosenPoint(), std::nullopt) << "an index past the curve names no point";
    EXPECT_EQ(editor.chosenPointText(), std::nullopt);
}

// A refused save is attempted once, keeps the edits and leaves apply enabled.
TEST(FanCurveEditorState, ARefusedSaveChangesNothing) {
    Fixture f;
    f.refuse = true;
    FanCurveEditorState editor(f.model);
    editor.show();
    const Curve edited{{40, 0.1}, {70, 0.4}, {95, 1}};
    editor.setWorking(edited);
    EXPECT_FALSE(editor.apply());
    EXPECT_EQ(f.saved.size(), 1u);
    EXPECT_EQ(editor.working(), edited);
    EXPECT_EQ(f.model.customCurve(), common);
    EXPECT_TRUE(editor.canApply()) << "the user may apply again";
}

// Starting from a preset the model lacks does nothing and keeps the selection; a known preset
// replaces the working curve and clears it. Use common curve is offered only for a scoped fan with
// its own curve, here fan 0, and joining reloads the common curve.
TEST(FanCurveEditorState, PresetsAndTheCommonCurve) {
    Fixture f;
    FanCurveEditorState editor(f.model);
    editor.show();
    editor.setSelected(0);
    editor.startFrom(FanCurveViewPreset::balanced);
    EXPECT_EQ(editor.working(), common) << "a preset the model lacks does nothing";
    EXPECT_EQ(editor.selected(), 0u);
    editor.startFrom(FanCurveViewPreset::quiet);
    EXPECT_EQ(editor.working(), (Curve{{60, 0}, {95, 0.5}}));
    EXPECT_EQ(editor.selected(), std::nullopt);

    EXPECT_FALSE(editor.showsUseCommonCurve());
    editor.setScope(1);
    EXPECT_FALSE(editor.showsUseCommonCurve());
    editor.setScope(0);
    ASSERT_TRUE(editor.showsUseCommonCurve());
    editor.useCommonCurve();
    EXPECT_EQ(f.joined, std::vector<int>{0});
    EXPECT_EQ(editor.working(), common);
    EXPECT_FALSE(editor.showsUseCommonCurve());
}

// The point line uses the shown fan's 1200 to 6000 range: 0.4 gives 3120 rpm, rounded up to 3150.
// Removing a point clears the selection. It is refused when the curve would become unsafe at 95
// °C, leaving all three points.
TEST(FanCurveEditorState, ChosenPointLineAndRemove) {
    Fixture f;
    FanCurveEditorState editor(f.model);
    editor.show();
    EXPECT_EQ(editor.chosenPointText(), std::nullopt);
    editor.setSelected(1);
    EXPECT_EQ(editor.chosenPointText(), "Point 2: 70\u202F°C \u00B7 3150\u202Frpm");
    EXPECT_TRUE(editor.canRemoveChosenPoint());
    editor.removeChosenPoint();
    EXPECT_EQ(editor.working(), (Curve{{40, 0}, {95, 1}}));
    EXPECT_EQ(editor.selected(), std::nullopt);

    editor.setWorking({{50, 0}, {95, 0.5}, {100, 0.5}});
    editor.setSelected(1);
    EXPECT_FALSE(editor.canRemoveChosenPoint()) << "the point keeps the curve safe at 95 °C";
    editor.removeChosenPoint();
    EXPECT_EQ(editor.working().size(), 3u);
}

// With no fans and no curves there is nothing to load, so the working curve stays empty, actions
// stay disabled and there is no range.
TEST(FanCurveEditorState, WithoutDataNothingCanBeDone) {
    FanControlViewModel model;
    FanCurveEditorState editor(model);
    editor.show();
    EXPECT_TRUE(editor.working().empty());
    editor.startFrom(FanCurveViewPreset::quiet);
    EXPECT_TRUE(editor.working().empty());
    EXPECT_FALSE(editor.canRevert());
    EXPECT_FALSE(editor.canApply());
    EXPECT_EQ(editor.range(), std::nullopt);
}

}  // namespace fan_curve_editor_state_tests
}  // namespace varnel
