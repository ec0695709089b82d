#include <gtest/gtest.h>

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
    std::vector<std::pair<Curve, std::optional<std::size_t>>> changes;

    Chart() {
        widget.resize(268, 190);
        widget.setCurve({{40, 0}, {60, 0.25}, {80, 0.5}, {95, 1}}, std::nullopt);
        widget.setRange(std::pair(1200.0, 6000.0));
        widget.setOnChange(
            [this](const Curve& c, std::optional<std::size_t> s) { changes.emplace_back(c, s); });
    }
    QPoint at(double celsius, double fraction) const {
        const FanCurveChartGeometry g = widget.geometry();
        return QPoint(static_cast<int>(std::lround(g.x(celsius))),
                      static_cast<int>(std::lround(g.y(fraction))));
    }
};

TEST(FanCurveChartWidget, DraggingAPointMovesItWithinTheLimits) {
    Chart chart;
    QTest::mousePress(&chart.widget, Qt::LeftButton, {}, chart.at(60, 0.25));
    EXPECT_EQ(chart.widget.selected(), 1u);
    QTest::mouseMove(&chart.widget, chart.at(66, 0.4));
    QTest::mouseMove(&chart.widget, chart.at(90, 0.4));
    QTest::mouseRelease(&chart.widget, Qt::LeftButton, {}, chart.at(90, 0.4));
    ASSERT_FALSE(chart.changes.empty());
    const FanCurveViewPoint moved = chart.widget.points()[1];
    EXPECT_EQ(moved.celsius, 78) << "stops 2 °C before its right neighbour";
    EXPECT_NEAR(moved.fraction, 0.4, 0.011);
    EXPECT_EQ(chart.changes.back().second, 1u);
}

TEST(FanCurveChartWidget, DoubleClickAddsOnTheLineAndKeysEditTheFocusedPoint) {
    Chart chart;
    QTest::mouseDClick(&chart.widget, Qt::LeftButton, {}, chart.at(70, 0.9));
    ASSERT_EQ(chart.widget.points().size(), 5u);
    EXPECT_EQ(chart.widget.points()[2], (FanCurveViewPoint{70, 0.37}))
        << "on the line at the unrounded temperature";
    EXPECT_EQ(chart.widget.selected(), 2u);
    EXPECT_EQ(chart.widget.focused(), 2u);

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
    QTest::keyClick(&chart.widget, Qt::Key_Backspace);
    EXPECT_EQ(chart.widget.points().size(), 2u) << "a two-point curve keeps its points";
    EXPECT_EQ(chart.widget.focused(), 1u);
    EXPECT_EQ(chart.widget.selected(), 1u);
    QTest::keyClick(&chart.widget, Qt::Key_Return);
    EXPECT_EQ(chart.widget.points()[2], (FanCurveViewPoint{98, 0.8})) << "midway to 100 °C, rounded";
    EXPECT_EQ(chart.widget.focused(), 2u);
}

TEST(FanCurveChartWidget, GoldenPicturesWithTheNowMarker) {
    for (const AppearanceVariant appearance : {AppearanceVariant::light, AppearanceVariant::dark}) {
        Chart chart;
        setAppearance(&chart.widget, appearance);
        chart.widget.setCurve({{40, 0}, {60, 0.25}, {80, 0.5}, {95, 1}}, 2);
        chart.widget.setNow(67, 2450);
        QImage picture = chart.widget.grab().toImage();
        picture.setDevicePixelRatio(1);  // laid on the background pixel for pixel
        golden::expectGolden(golden::onBackground(picture, appearance), "chart",
                             appearance == AppearanceVariant::light ? "now-light" : "now-dark");
    }
}

}  // namespace fan_curve_chart_widget_tests
}  // namespace varnel
