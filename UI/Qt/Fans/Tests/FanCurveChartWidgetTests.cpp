/*
 * Drives the fan curve chart widget offscreen through the mouse, the keys and its accessibility
 * interface, and checks the points, selection, focus and change reports that result. A shared
 * `Chart` fixture builds the widget with a fixed size, curve and speed range, and records every
 * change callback. Each test can therefore read the curve both from the widget and from what it
 * handed out. The last two tests compare grabbed pictures: a chart repainted after a change
 * against a freshly built one, and each appearance against stored golden pictures.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QTest>
#include <optional>
#include <vector>
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Fans/FanCurveChartWidget.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"

namespace varnel {
namespace fan_curve_chart_widget_tests {

using Curve = FanCurveEditing::Curve;

/// A 268-point chart on a 1200…6000 rpm fan with a four-point curve, recording what it hands out.
struct Chart {
    FanCurveChartWidget widget;
    // Each entry is one change callback: the curve handed out and the point index that came with
    // it, which is 1 after point 1 is dragged.
    std::vector<std::pair<Curve, std::optional<std::size_t>>> changes;

    Chart() {
        widget.resize(268, 190);
        widget.setCurve({{40, 0}, {60, 0.25}, {80, 0.5}, {95, 1}}, std::nullopt);
        widget.setRange(std::pair(1200.0, 6000.0));
        // Registered after the set-up above, so the initial curve and range never land in
        // `changes`.
        widget.setOnChange(
            [this](const Curve& c, std::optional<std::size_t> s) { changes.emplace_back(c, s); });
    }
    // Maps a temperature and a speed fraction through the widget's chart geometry to the nearest
    // whole pixel, so events land where that point is drawn.
    QPoint at(double celsius, double fraction) const {
        const FanCurveChartGeometry g = widget.geometry();
        return QPoint(static_cast<int>(std::lround(g.x(celsius))),
                      static_cast<int>(std::lround(g.y(fraction))));
    }
};

TEST(FanCurveChartWidget, DraggingAPointMovesItWithinTheLimits) {
    Chart chart;
    // Pressing on the point at (60 °C, 0.25) picks index 1.
    QTest::mousePress(&chart.widget, Qt::LeftButton, {}, chart.at(60, 0.25));
    EXPECT_EQ(chart.widget.selected(), 1u);
    // The first move stays within the limits and the second goes past them at 90 °C, so the check
    // below shows the point clamped rather than dropped.
    QTest::mouseMove(&chart.widget, chart.at(66, 0.4));
    QTest::mouseMove(&chart.widget, chart.at(90, 0.4));
    QTest::mouseRelease(&chart.widget, Qt::LeftButton, {}, chart.at(90, 0.4));
    ASSERT_FALSE(chart.changes.empty());
    const FanCurveViewPoint moved = chart.widget.points()[1];
    EXPECT_EQ(moved.celsius, 78) << "stops 2 °C before its right neighbour";
    // The fraction follows the pointer to about 0.4, within a pixel's rounding.
    EXPECT_NEAR(moved.fraction, 0.4, 0.011);
    EXPECT_EQ(chart.changes.back().second, 1u);
}

TEST(FanCurveChartWidget, DoubleClickAddsOnTheLineAndKeysEditTheFocusedPoint) {
    Chart chart;
    // The click is at 70 °C but far above the curve. The new point takes the height of the line
    // between (60, 0.25) and (80, 0.5), about 0.375 there, instead of the click's 0.9, and becomes
    // index 2 between those points.
    QTest::mouseDClick(&chart.widget, Qt::LeftButton, {}, chart.at(70, 0.9));
    ASSERT_EQ(chart.widget.points().size(), 5u);
    EXPECT_EQ(chart.widget.points()[2], (FanCurveViewPoint{70, 0.37}))
        << "on the line at the unrounded temperature";
    EXPECT_EQ(chart.widget.selected(), 2u);
    EXPECT_EQ(chart.widget.focused(), 2u);

    // Up raises the focused point by a hundredth, from 0.37 to 0.38; Shift+Left below moves it 5
    // °C, from 70 to 65.
    QTest::keyClick(&chart.widget, Qt::Key_Up);
    EXPECT_EQ(chart.widget.points()[2].fraction, 0.38);
    QTest::keyClick(&chart.widget, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(chart.widget.points()[2].celsius, 65);
    QTest::keyClick(&chart.widget, Qt::Key_Delete);
    EXPECT_EQ(chart.widget.points().size(), 4u);
    EXPECT_EQ(chart.widget.selected(), std::nullopt);
    EXPECT_EQ(chart.widget.focused(), std::nullopt);

    chart.widget.setCurve({{50, 0.2}, {95, 0.8}}, 1);
    chart.widget.setFocusedPoint(1);
    // Backspace removes like Delete, but a curve keeps at least two points, so this does nothing.
    QTest::keyClick(&chart.widget, Qt::Key_Backspace);
    EXPECT_EQ(chart.widget.points().size(), 2u) << "a two-point curve keeps its points";
    EXPECT_EQ(chart.widget.focused(), 1u);
    EXPECT_EQ(chart.widget.selected(), 1u);
    // Return adds after the focused last point, midway between 95 and 100 °C: 97.5 is stored as 98
    // at the same 0.8, and focus moves to the new point.
    QTest::keyClick(&chart.widget, Qt::Key_Return);
    EXPECT_EQ(chart.widget.points()[2], (FanCurveViewPoint{98, 0.8})) << "midway to 100 °C, rounded";
    EXPECT_EQ(chart.widget.focused(), 2u);
}

TEST(FanCurveChartWidget, AccessibilityNamesThePointsAndPerformsTheirActions) {
    Chart chart;
    // The label below names a current speed of 20 rpm "stopped" instead of giving the number.
    chart.widget.setNow(67, 20);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&chart.widget);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Chart);
    EXPECT_EQ(element->text(QAccessible::Name),
              QString::fromUtf8("Speed curve, 4 points, from 40\u202f°C, 1200\u202frpm to 95\u202f°C, "
                                "6000\u202frpm. Now 67\u202f°C, stopped"));
    ASSERT_EQ(element->childCount(), 4);

    QAccessibleInterface* point = element->child(1);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(element->indexOfChild(point), 1);
    EXPECT_EQ(point->parent(), element);
    EXPECT_EQ(point->text(QAccessible::Name), "Point 2 of 4");
    // 0.25 of the 4800 rpm span above 1200 gives 1200 + 1200 = 2400 rpm.
    EXPECT_EQ(point->text(QAccessible::Value), QString::fromUtf8("60\u202f°C, 2400\u202frpm"));
    ASSERT_NE(point->valueInterface(), nullptr);
    EXPECT_EQ(point->valueInterface()->currentValue().toDouble(), 0.25);
    // One step is 50 rpm as a fraction of the 1200…6000 span: 50 / 4800 ≈ 0.0104.
    EXPECT_DOUBLE_EQ(point->valueInterface()->minimumStepSize().toDouble(), 50.0 / 4800);
    QAccessibleActionInterface* actions = point->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), (QStringList{QAccessibleActionInterface::increaseAction(),
                                                   QAccessibleActionInterface::decreaseAction(),
                                                   "More temperature", "Less temperature", "Remove point"}));

    // The adjustment moves the speed a 50 rpm step, which the move rounds to a hundredth.
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(chart.widget.points()[1], (FanCurveViewPoint{60, 0.26}));
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    // Two steps down from 0.26: 0.2496 rounds to 0.25, then 0.2396 rounds to 0.24.
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(chart.widget.points()[1], (FanCurveViewPoint{60, 0.24}));
    // Temperature actions step a whole degree, so +1, +1, −1 takes 60 to 61.
    actions->doAction("More temperature");
    actions->doAction("More temperature");
    actions->doAction("Less temperature");
    EXPECT_EQ(chart.widget.points()[1], (FanCurveViewPoint{61, 0.24}));
    // Each of the six actions above reported exactly one change.
    EXPECT_EQ(chart.changes.size(), 6u);
    // 0.24 of 4800 above 1200 is 2352 rpm, which the value shows as 2400.
    EXPECT_EQ(point->text(QAccessible::Value), QString::fromUtf8("61\u202f°C, 2400\u202frpm"));

    // Reloads the same points with point 1 selected, so the removal is seen to clear a selection
    // as well as the focus.
    chart.widget.setCurve(chart.widget.points(), 1);
    chart.widget.setFocusedPoint(1);
    actions->doAction("Remove point");
    EXPECT_EQ(chart.widget.points().size(), 3u);
    EXPECT_EQ(chart.widget.selected(), std::nullopt);
    EXPECT_EQ(chart.widget.focused(), std::nullopt);
    EXPECT_EQ(element->childCount(), 3);
    // `point` was fetched for index 1 before the removal and now describes whichever point holds
    // that index.
    EXPECT_EQ(point->text(QAccessible::Name), "Point 2 of 3") << "the element follows its index";
    EXPECT_EQ(element->child(3), nullptr);

    // Removing from a two-point curve is refused; the points that remain keep their names.
    chart.widget.setCurve({{50, 0.2}, {95, 0.8}}, std::nullopt);
    const std::size_t before = chart.changes.size();
    element->child(0)->actionInterface()->doAction("Remove point");
    EXPECT_EQ(chart.widget.points().size(), 2u);
    // The refused removal reports no change.
    EXPECT_EQ(chart.changes.size(), before);
    EXPECT_EQ(point->text(QAccessible::Name), "Point 2 of 2");

    chart.widget.setCurve({}, std::nullopt);
    EXPECT_EQ(element->text(QAccessible::Name), "") << "no points, no label";
    EXPECT_EQ(element->childCount(), 0);
    // With no points left, the interface held from before reports itself invalid.
    EXPECT_FALSE(point->isValid());
}

TEST(FanCurveChartWidget, TheLayersUnderTheCurveFollowTheRangeAndTheAppearance) {
    // Builds a reference chart whose first paint already has the 1300…5800 rpm range and the given
    // appearance.
    const auto fresh = [](AppearanceVariant appearance) {
        Chart chart;
        setAppearance(&chart.widget, appearance);
        chart.widget.setRange(std::pair(1300.0, 5800.0));
        return chart.widget.grab().toImage();
    };
    Chart shown;
    setAppearance(&shown.widget, AppearanceVariant::light);
    (void)shown.widget.grab();
    shown.widget.setRange(std::pair(1300.0, 5800.0));
    // Matching the fresh picture means the layers drawn for 1200…6000 were drawn again for the new
    // range.
    EXPECT_EQ(shown.widget.grab().toImage(), fresh(AppearanceVariant::light)) << "the speed labels";
    setAppearance(&shown.widget, AppearanceVariant::dark);
    // Switching the appearance after painting must recolour the layers already drawn.
    EXPECT_EQ(shown.widget.grab().toImage(), fresh(AppearanceVariant::dark)) << "the colours";
}

TEST(FanCurveChartWidget, GoldenPicturesWithTheNowMarker) {
    for (const AppearanceVariant appearance : {AppearanceVariant::light, AppearanceVariant::dark}) {
        Chart chart;
        setAppearance(&chart.widget, appearance);
        // Point 2 selected and the marker at 67 °C, 2450 rpm, so each picture shows both.
        chart.widget.setCurve({{40, 0}, {60, 0.25}, {80, 0.5}, {95, 1}}, 2);
        chart.widget.setNow(67, 2450);
        QImage picture = chart.widget.grab().toImage();
        // Without this, a high-density grab would be scaled when laid on the background.
        picture.setDevicePixelRatio(1);  // laid on the background pixel for pixel
        golden::expectGolden(golden::onBackground(picture, appearance), "chart",
                             appearance == AppearanceVariant::light ? "now-light" : "now-dark");
    }
}

}  // namespace fan_curve_chart_widget_tests
}  // namespace varnel
