#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include "UI/Qt/Fans/FanCurveChartWidget.h"
#include "UI/Qt/Fans/FanCurveEditorPanel.h"

namespace varnel {
namespace fan_curve_editor_panel_tests {

TEST(FanCurveEditorPanel, ChartEditsEnableRevertAndApplyWhichStores) {
    FanControlViewModel model;
    model.setFans(
        {FanControlRow(0, "Left fan", 2000, 1200, 6000), FanControlRow(1, "Right fan", 2100, 1300, 5800)});
    model.setCustomCurve({{40, 0}, {70, 0.4}, {95, 1}});
    int saves = 0;
    model.setSaveCurve([&](const FanCurveEditing::Curve& curve, std::optional<int>) {
        ++saves;
        model.setCustomCurve(curve);
        return true;
    });
    FanCurveEditorPanel panel(model);
    panel.resize(320, 480);
    EXPECT_FALSE(panel.revertButton().isEnabled());
    EXPECT_FALSE(panel.applyButton().isEnabled());
    EXPECT_TRUE(panel.applyButton().isDefault());
    EXPECT_NE(panel.findChild<QWidget*>(FanCurveEditorPanel::gpuTriggerSlotName), nullptr);

    panel.chart().setFocusedPoint(1);
    QTest::keyClick(&panel.chart(), Qt::Key_Up);
    EXPECT_EQ(panel.state().working()[1].fraction, 0.41);
    EXPECT_TRUE(panel.revertButton().isEnabled());
    EXPECT_TRUE(panel.applyButton().isEnabled());
    QTest::mouseClick(&panel.applyButton(), Qt::LeftButton);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(model.customCurve()[1].fraction, 0.41);
    EXPECT_FALSE(panel.applyButton().isEnabled());
}

}  // namespace fan_curve_editor_panel_tests
}  // namespace varnel
