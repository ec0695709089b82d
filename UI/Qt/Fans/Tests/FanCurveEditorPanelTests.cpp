// The curve editor panel offscreen: its buttons and chips through clicks, and golden pictures
// (VARNEL_UPDATE_GOLDENS=1 writes them anew).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QPushButton>
#include <QTest>
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/SidePanelContainer.h"
#include "UI/Qt/Fans/FanCurveChartWidget.h"
#include "UI/Qt/Fans/FanCurveEditorPanel.h"
#include "UI/Qt/Fans/FanGPUTriggerRow.h"
#include "UI/Qt/Fans/FanScopeSelector.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"

namespace varnel {
namespace fan_curve_editor_panel_tests {

/// A model of two fans with a common curve and the right fan's own one; saves store what they get.
struct Editor {
    FanControlViewModel model;
    // Counts every save call, whether refused or not.
    int saves = 0;
    // The fan of each join call, in call order.
    std::vector<std::optional<int>> joined;

    Editor() {
        model.setFans({FanControlRow(0, "Left fan", 2000, 1200, 6000),
                       FanControlRow(1, "Right fan", 2100, 1300, 5800)});
        model.setCustomCurve({{40, 0}, {70, 0.4}, {95, 1}});
        model.setSeparateCurves({{1, {{50, 0.2}, {95, 0.7}}}});
        model.setCurveTemperature(67);
        model.setFactoryCurves({{FanCurveViewPreset::quiet, {{50, 0}, {95, 0.5}}},
                                {FanCurveViewPreset::performance, {{35, 0.2}, {80, 0.8}, {90, 1}}}});
        model.setActions({
            .saveCurve =
                [this](const FanCurveEditing::Curve& curve, std::optional<int> fan) {
                    ++saves;
                    // A save for a single fan is counted but refused, which leaves the panel's
                    // edit pending; a save of the common curve stores it in the model.
                    if (fan) return false;
                    model.setCustomCurve(curve);
                    return true;
                },
            .joinCurve =
                [this](int fan) {
                    joined.emplace_back(fan);
                    // Joining clears every separate curve, so the panel falls back to the common
                    // curve.
                    model.setSeparateCurves({});
                },
        });
    }
};

// Sizes the panel to its preferred height at its current width, shows it and delivers the pending
// layout requests, so the buttons and the chart have their final geometry and visibility before
// any check.
void layOut(QWidget& panel) {
    panel.resize(panel.width(), panel.sizeHint().height());
    panel.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

TEST(FanCurveEditorPanel, ChartEditsEnableRevertAndApplyWhichStores) {
    Editor editor;
    FanCurveEditorPanel panel(editor.model);
    layOut(panel);
    // Nothing is edited yet, so neither Revert nor Apply is enabled.
    EXPECT_FALSE(panel.revertButton().isEnabled());
    EXPECT_FALSE(panel.applyButton().isEnabled());
    EXPECT_TRUE(panel.applyButton().isDefault());
    // 340 wide, less 12 on either side twice: 340 − 24 − 24 = 292.
    EXPECT_EQ(panel.chart().width(), 340 - 2 * 12 - 2 * 12) << "the chart spans the card";
    const auto* slot = panel.findChild<QWidget*>(FanCurveEditorPanel::gpuTriggerSlotName);
    ASSERT_NE(slot, nullptr);
    // Only direct children count: the slot must hold exactly one widget, the GPU trigger row.
    const QList<QWidget*> inSlot = slot->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(inSlot.size(), 1);
    EXPECT_NE(dynamic_cast<FanGPUTriggerRow*>(inSlot.front()), nullptr);

    panel.chart().setFocusedPoint(1);
    // Raises point 1 of the common curve, (70, 0.4), by a hundredth to 0.41.
    QTest::keyClick(&panel.chart(), Qt::Key_Up);
    EXPECT_EQ(panel.state().working()[1].fraction, 0.41);
    EXPECT_TRUE(panel.revertButton().isEnabled());
    EXPECT_TRUE(panel.applyButton().isEnabled());
    EXPECT_TRUE(panel.removeButton().isVisible());
    // Applying saves the common curve once, the model stores it, and the edit is no longer
    // pending.
    QTest::mouseClick(&panel.applyButton(), Qt::LeftButton);
    EXPECT_EQ(editor.saves, 1);
    EXPECT_EQ(editor.model.customCurve()[1].fraction, 0.41);
    EXPECT_FALSE(panel.applyButton().isEnabled());

    // Return on a focused point adds after it; Return on no point is the panel's, and applies.
    QTest::keyClick(&panel.chart(), Qt::Key_Return);
    ASSERT_EQ(panel.state().working().size(), 4u);
    EXPECT_EQ(panel.state().working()[2].celsius, 83);
    EXPECT_EQ(editor.saves, 1);
    panel.chart().setFocusedPoint(std::nullopt);
    // With no point focused, Return reaches the panel and applies the four-point curve.
    QTest::keyClick(&panel.chart(), Qt::Key_Return);
    EXPECT_EQ(editor.saves, 2);
    EXPECT_EQ(editor.model.customCurve().size(), 4u);
    QTest::keyClick(&panel.chart(), Qt::Key_Return);
    EXPECT_EQ(editor.saves, 2) << "nothing to apply";

    // The third preset button loads the performance factory curve as the working curve.
    QTest::mouseClick(panel.presetButtons()[2], Qt::LeftButton);
    EXPECT_EQ(panel.state().working(), editor.model.factoryCurves().at(FanCurveViewPreset::performance));
}

TEST(FanCurveEditorPanel, ScopeChipsChooseTheCurveAndShowWhichIsChosen) {
    Editor editor;
    FanCurveEditorPanel panel(editor.model);
    layOut(panel);
    const auto titles = [&] {
        std::vector<std::pair<std::string, bool>> result;
        for (QAbstractButton* chip : panel.scopeSelector().buttons())
            result.emplace_back(chip->text().toStdString(), chip->isChecked());
        return result;
    };
    using Shown = std::vector<std::pair<std::string, bool>>;
    // Both fans share a curve at first, so "Both" is the only checked chip and the button to
    // rejoin is hidden.
    EXPECT_EQ(titles(), (Shown{{"Both", true}, {"Left", false}, {"Right", false}}));
    EXPECT_FALSE(panel.useCommonButton().isVisible());

    QAbstractButton* right = panel.scopeSelector().buttons()[2];
    // Choosing Right shows that fan's separate curve and offers to join it to the common one.
    QTest::mouseClick(right, Qt::LeftButton, {}, right->rect().center());
    EXPECT_EQ(titles(), (Shown{{"Both", false}, {"Left", false}, {"Right", true}}));
    EXPECT_EQ(panel.state().working(), (FanCurveEditing::Curve{{50, 0.2}, {95, 0.7}}));
    EXPECT_TRUE(panel.useCommonButton().isVisible());
    QTest::mouseClick(right, Qt::LeftButton, {}, right->rect().center());
    EXPECT_TRUE(right->isChecked()) << "a second click keeps the chip chosen";
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(right);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), "Right");
    EXPECT_TRUE(element->state().checked);

    // A refused save leaves the edit in place; "Use the Common Curve" joins the fan to it.
    panel.chart().setFocusedPoint(0);
    // Point 0 of the right fan's curve, (50, 0.2), goes to 0.21.
    QTest::keyClick(&panel.chart(), Qt::Key_Up);
    // The save for fan 1 is refused, so the working curve keeps the edit and Apply stays enabled.
    QTest::mouseClick(&panel.applyButton(), Qt::LeftButton);
    EXPECT_EQ(editor.saves, 1);
    EXPECT_EQ(panel.state().working()[0].fraction, 0.21);
    EXPECT_TRUE(panel.applyButton().isEnabled());
    // Joining calls joinCurve with fan 1; the model is left with no separate curves, so the panel
    // shows the common curve and hides the button.
    QTest::mouseClick(&panel.useCommonButton(), Qt::LeftButton);
    EXPECT_EQ(editor.joined, (std::vector<std::optional<int>>{1}));
    EXPECT_EQ(panel.state().working(), editor.model.customCurve());
    EXPECT_FALSE(panel.useCommonButton().isVisible());
}

TEST(FanCurveEditorPanel, FollowsTheTemperatureAndTheFansOnceTheChangingEventIsOver) {
    Editor editor;
    FanCurveEditorPanel panel(editor.model);
    // The part of the chart's accessible label from ". Now" on, which holds the current
    // temperature and speed.
    const auto now = [&] {
        return panel.chart().accessibleLabel().substr(panel.chart().accessibleLabel().find(". Now"));
    };
    // 67 °C from the fixture, with the left fan's 2000 rpm.
    EXPECT_EQ(now(), ". Now 67\u202F°C, 2000\u202Frpm");
    editor.model.setCurveTemperature(81);
    editor.model.setFans(
        {FanControlRow(0, "Left fan", 2600, 1200, 6000), FanControlRow(1, "Right fan", 2700, 1300, 5800)});
    // The model's changes take effect only once the posted events are delivered, so the label
    // still shows the old values.
    EXPECT_EQ(now(), ". Now 67\u202F°C, 2000\u202Frpm");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(now(), ". Now 81\u202F°C, 2600\u202Frpm");
}

TEST(FanCurveEditorPanel, TheFramesCloseButtonRunsTheCloseAction) {
    Editor editor;
    int closes = 0;
    // The close action only counts its calls.
    FanCurveEditorPanel panel(editor.model, [&] { ++closes; });
    layOut(panel);
    ASSERT_NE(panel.container().closeButton(), nullptr);
    panel.container().closeButton()->click();
    EXPECT_EQ(closes, 0) << "not within the button's own event";
    // Delivering the posted events runs the close action once.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(closes, 1);
    // A panel built without a close action has no close button in its frame.
    FanCurveEditorPanel without(editor.model);
    EXPECT_EQ(without.container().closeButton(), nullptr);
}

TEST(FanCurveEditorPanel, GoldenPictures) {
    for (const AppearanceVariant appearance : {AppearanceVariant::light, AppearanceVariant::dark}) {
        Editor editor;
        // An empty close action, so the frame still shows its close button in the picture.
        FanCurveEditorPanel panel(editor.model, [] {});
        setAppearance(&panel, appearance);
        layOut(panel);
        // Point 1 focused, so each picture shows a focused point.
        panel.chart().setFocusedPoint(1);
        QImage picture = panel.grab().toImage();
        picture.setDevicePixelRatio(1);
        golden::expectGolden(golden::onBackground(picture, appearance), "panel",
                             appearance == AppearanceVariant::light ? "point-light" : "point-dark");
    }
}

}  // namespace fan_curve_editor_panel_tests
}  // namespace varnel
