/*
 * Tests the history panel beside the sensors dropdown: how often it builds its chart, how the
 * pointer over it keeps it open, and how it looks in golden pictures. Each test fills a
 * SensorsViewModel from the sample machine and gives it a history source whose series only the
 * live range has. Rows are opened through the model's rowClick or rowHover, and the panel's
 * refresh applies that at once. The golden test grabs the dropdown and the panel and joins them
 * into one picture, with the panel at the height of the row it shows.
 */
#include "UI/Qt/Sensors/SensorHistoryPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <cmath>
#include <memory>
#include <vector>
#include "Support/SensorsSamples.h"
#include "UI/Qt/HistoryChartWidget.h"
#include "UI/Qt/Sensors/SensorRowView.h"
#include "UI/Qt/Sensors/SensorsPopoverContent.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Sensors/SensorsViewModel.h"
#include "UI/Values/SampleHistory.h"

namespace varnel {
namespace sensor_history_panel_tests {

// A fixed instant at which every wave ends, so a series is the same on every run.
const Date end = Date{} + std::chrono::hours(24 * 365 * 56);

// Live points a second apart ending at `end`, following a smooth wave around `base`.
SharedSeries wave(std::size_t count, double base, double swing) {
    // Each value is base + swing·sin(i/9) + 0.3·swing·cos(i/2.3), a slow wave with a faster ripple
    // on top; for base 60 and swing 8 the first point (i = 0) is 60 + 0 + 2.4 = 62.4.
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(base + swing * std::sin(static_cast<double>(i) / 9.0) +
                         swing * 0.3 * std::cos(i / 2.3));
    return std::make_shared<SampleHistory>(count, values, std::chrono::seconds(1), end);
}

TEST(SensorHistoryPanel, TheChartIsBuiltOncePerKeyChange) {
    SensorsViewModel model;
    samples::fillMaxMachine(model);
    // The series sits behind a shared pointer that the source captures, so giving *series a new
    // value later changes what the model hands out without installing a new source.
    auto series = std::make_shared<SharedSeries>(wave(60, 60, 8));
    // Only the live range has data; every other range gets null, which the panel shows as its
    // empty text.
    model.setHistorySeries([series](std::string_view, HistoryRange range) {
        return range == HistoryRange::live ? *series : nullptr;
    });
    SensorHistoryPanel panel(model, std::nullopt);
    EXPECT_EQ(panel.chart(), nullptr);  // no row open
    // Clicking pins the row, which opens the panel on it; the panel shows that only after refresh.
    model.rowClick("temperature.cpu");
    panel.refresh();
    ASSERT_NE(panel.chart(), nullptr);
    EXPECT_EQ(panel.chartBuilds(), 1);

    // The figures change, the panel's summary follows, the chart stays.
    auto rows = model.temperatures();
    rows.front().maximum = 90;
    model.setTemperatures(rows);
    // The revision moves but the series stays the same object, so the summary may change while the
    // test expects no new chart.
    model.incrementHistoryRevision();
    QApplication::processEvents();
    panel.refresh();
    EXPECT_EQ(panel.chartBuilds(), 1);

    *series = wave(61, 60, 8);  // one sample appended
    model.incrementHistoryRevision();
    panel.refresh();
    EXPECT_EQ(panel.chartBuilds(), 2);

    // Switching to a range without a series drops the chart, and the build count does not move.
    model.setHistoryPanelRange(HistoryRange::hour);  // no hour series: the empty text
    panel.refresh();
    EXPECT_EQ(panel.chart(), nullptr);
    EXPECT_EQ(panel.chartBuilds(), 2);
}

TEST(SensorHistoryPanel, ThePointerOverThePanelKeepsItOpen) {
    SensorsViewModel model;
    samples::fillMaxMachine(model);
    SensorHistoryPanel panel(model, std::nullopt);
    model.rowHover("power.system", true);
    // The enter event reaches the panel directly, as if the pointer had moved from the row onto
    // it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&panel, &enter);
    // The row reports that the pointer left, but the panel is hovered, so the model keeps it as
    // the row being shown.
    model.rowHover("power.system", false);  // the close waits while the panel is hovered
    EXPECT_EQ(model.historyPanelRowID(), "power.system");
}

// The dropdown with the panel beside it, as the user sees them.
// The panel stands beside the row it shows, as the side panel is placed by its anchor.
QImage sideBySide(SensorsPopoverContent& dropdown, SensorHistoryPanel& panel, QWidget* anchor,
                  AppearanceVariant appearance) {
    // Both grabs are in device pixels, so the images are set to ratio 1 and placed in pixel units;
    // the ratio scales the point values: the anchor's y and the 8-point gap.
    QImage left = dropdown.grab().toImage();
    QImage right = panel.grab().toImage();
    const double ratio = left.devicePixelRatio();
    left.setDevicePixelRatio(1);
    right.setDevicePixelRatio(1);
    // The panel's top lines up with the anchor row's top in the dropdown; at ratio 2 a row 100
    // points down puts the panel at pixel 200. Without an anchor it starts at the top.
    const int top = anchor ? static_cast<int>(anchor->mapTo(&dropdown, QPoint(0, 0)).y() * ratio) : 0;
    // The picture is as tall as the taller of the dropdown and the shifted panel, so neither is
    // cut off.
    QImage both(left.width() + right.width() + static_cast<int>(8 * ratio),
                std::max(left.height(), top + right.height()), QImage::Format_ARGB32_Premultiplied);
    const Color back = appearance == AppearanceVariant::dark ? Color::hex(0x101012) : Color::hex(0xD8D8DC);
    both.fill(QColor::fromRgbF(static_cast<float>(back.red), static_cast<float>(back.green),
                               static_cast<float>(back.blue)));
    QPainter painter(&both);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width() + static_cast<int>(8 * ratio), top, right);
    return both;
}

TEST(SensorHistoryPanel, GoldenBesideTheDropdown) {
    struct Case {
        const char* name;
        const char* row;
        TemperatureUnit unit;
        AppearanceVariant appearance;
        SharedSeries series;
    };
    const std::vector<Case> cases{
        {"panel-cpu-fahrenheit-light", "temperature.cpu", TemperatureUnit::fahrenheit,
         AppearanceVariant::light, wave(120, 66, 6)},
        {"panel-system-power-dark", "power.system", TemperatureUnit::celsius, AppearanceVariant::dark,
         wave(120, 38, 9)},
    };
    for (const Case& c : cases) {
        SensorsViewModel model;
        samples::fillMaxMachine(model);
        model.setUnit(c.unit);
        const SharedSeries series = c.series;
        // The source hands out the case's series only for the live range, as in the chart test
        // above.
        model.setHistorySeries([series](std::string_view, HistoryRange range) {
            return range == HistoryRange::live ? series : nullptr;
        });
        // The row is pinned before the dropdown is built, so both show it from their first
        // refresh.
        model.rowClick(c.row);
        SensorsPopoverContent dropdown(model);
        dropdown.setAppearance(c.appearance);
        dropdown.show();
        dropdown.refresh();
        SensorHistoryPanel panel(model, std::nullopt);
        // The panel reads its appearance from this property, and the chart takes it through its
        // own setter once it exists.
        panel.setProperty("varnelAppearance", static_cast<int>(c.appearance));
        panel.show();
        panel.refresh();
        if (panel.chart()) panel.chart()->setAppearance(c.appearance);
        // Lets the shown widgets lay out and paint before they are grabbed.
        QApplication::processEvents();
        golden::expectGolden(sideBySide(dropdown, panel, dropdown.row(c.row), c.appearance), "dropdown",
                             c.name);
    }
}

}  // namespace sensor_history_panel_tests
}  // namespace varnel
