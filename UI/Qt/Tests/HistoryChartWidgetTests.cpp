/*
 * Tests how HistoryChartWidget paints. Golden pictures cover bars with peaks, stacked and mirrored
 * layers, and lines with a readout. Further tests check that painting onto a device of ratio 2
 * matches the widget's own render at 2, that setChart leaves nothing of an earlier paint, and that
 * changedRect bounds every pixel a new history changes. A shown widget must repaint only regions
 * that cover the changed pixels, and pointer tracking must repaint once per change of slot. `hour`
 * places values on the last slots of a 60-slot hour grid ending at T, `wave` gives sine test data,
 * and `onBackground` renders at scale 2 over the appearance's background.
 */
#include "UI/Qt/HistoryChartWidget.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <cmath>
#include <cstdlib>
#include <string>
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Values/VNColor.h"

namespace varnel {
namespace history_chart_widget_tests {

using Style = HistoryLayer::Style;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
const Date T = Date(std::chrono::seconds(1'700'049'600));

// `maxima` are optional per-slot peaks; layers without them pass nothing.
HistoryLayer hour(std::vector<double> values, AdaptiveColor color, Style style,
                  std::vector<double> maxima = {}) {
    HistoryLayer layer{
        .values = {}, .positions = {}, .color = color, .style = style, .grid = SlotGrid{60, 1.0 / 60, 3600}};
    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Same placement as the values: the last value sits at 1, so a 45-value layer covers only
        // the right three quarters of the grid.
        layer.positions.push_back(1 - static_cast<double>(n - 1 - i) / 60);
        layer.times.push_back(T - std::chrono::minutes(static_cast<int>(n - 1 - i)));
    }
    layer.values = std::move(values);
    layer.maxima = std::move(maxima);
    return layer;
}

// Gives base + amplitude·sin(i/5 + phase); with phase 0 the first value is exactly base, and one
// period spans about 31 values.
std::vector<double> wave(std::size_t n, double base, double amplitude, double phase) {
    std::vector<double> v;
    for (std::size_t i = 0; i < n; ++i)
        v.push_back(base + amplitude * std::sin(static_cast<double>(i) / 5 + phase));
    return v;
}

std::string percent(double v) { return std::to_string(static_cast<int>(std::lround(v))) + "%"; }

void expectGolden(const QImage& image, const std::string& name) {
    golden::expectGolden(image, "charts", name);
}

// Appearance and size are set before rendering, so each golden picture has the widget's preferred
// size in the given appearance.
QImage onBackground(HistoryChartWidget& widget, AppearanceVariant appearance) {
    widget.setAppearance(appearance);
    widget.resize(widget.sizeHint());
    return golden::onBackground(golden::imageOf(widget.render(2)), appearance);
}

TEST(HistoryChartWidget, GoldenStackedBarsWithPeaks) {
    std::vector<double> user = wave(60, 30, 15, 0);
    std::vector<double> peaks;
    for (std::size_t i = 0; i < user.size(); ++i)
        peaks.push_back(i % 7 == 3 ? user[i] + 25 : user[i]);
    // A gap at slot 20, made after the peaks were derived, so peaks[20] still holds a number.
    user[20] = nan;
    HistoryChartWidget single(HistoryChart({hour(user, VNColor::cpu, Style::area, peaks)}, {},
                                           ChartScale::automatic(10), 100, percent,
                                           HistoryChart::TimeAxis{"1 h ago", "now"}));
    expectGolden(onBackground(single, AppearanceVariant::light), "bars-with-peaks");

    // The second layer has 45 values, so it starts a quarter of the way into the hour.
    HistoryChartWidget stacked(HistoryChart({hour(wave(60, 20, 10, 0), VNColor::cpuUser, Style::area),
                                             hour(wave(45, 10, 5, 1), VNColor::cpuSystem, Style::area)},
                                            {}, ChartScale::fixed(0, 100), 100, percent));
    expectGolden(onBackground(stacked, AppearanceVariant::dark), "stacked-bars");
}

TEST(HistoryChartWidget, GoldenMirroredTraffic) {
    // The second layer list is the mirrored side of the chart, here the outgoing flow below the
    // incoming one.
    HistoryChartWidget flows(HistoryChart(
        {hour(wave(60, 400, 300, 0), VNColor::flowIn, Style::area)},
        {hour(wave(60, 200, 150, 2), VNColor::flowOut, Style::area)}, ChartScale::automatic(1), 100,
        [](double v) { return std::to_string(static_cast<int>(std::lround(v))) + " KB/s"; }));
    expectGolden(onBackground(flows, AppearanceVariant::light), "mirrored-traffic");
}

TEST(HistoryChartWidget, GoldenLinesWithReadoutAtThePreview) {
    HistoryChartWidget lines(HistoryChart({hour(wave(60, 50, 20, 0), VNColor::cpu, Style::line),
                                           hour(wave(60, 30, 10, 1), VNColor::gpu, Style::line)},
                                          {}, ChartScale::fixed(0, 100), 100, percent, std::nullopt,
                                          {"CPU", "GPU"}, {}, "UTC"));
    // The preview property is set directly on the widget, and hoverPreview reads it back; the
    // golden picture shows the readout at the middle.
    lines.setProperty(HistoryChartWidget::previewProperty, 0.5);
    EXPECT_EQ(lines.hoverPreview(), 0.5);
    expectGolden(onBackground(lines, AppearanceVariant::light), "lines-with-readout");
}

TEST(HistoryChartWidget, PaintsAtTheRatioOfTheDevicePaintedOn) {
    // Rendered into an image of two pixels per point from a screen of one, the chart is drawn at two:
    // pixel for pixel its own picture at scale 2, not the picture at 1 scaled up (blurred, doubled
    // label strokes).
    HistoryChartWidget widget(HistoryChart({hour(wave(60, 50, 20, 0), VNColor::cpu, Style::area)}, {},
                                           ChartScale::fixed(0, 100), 100, percent));
    widget.resize(widget.sizeHint());
    // The comparison only means something if the widget's own ratio is 1, so that the factor 2
    // comes from the image alone.
    ASSERT_EQ(widget.devicePixelRatioF(), 1);
    QImage painted(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    // The image's ratio of 2 makes QWidget::render paint at two pixels per point; the ratio is set
    // back to 1 before the comparison.
    painted.setDevicePixelRatio(2);
    painted.fill(Qt::transparent);
    widget.QWidget::render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
    painted.setDevicePixelRatio(1);

    const QImage own = golden::imageOf(widget.render(2));
    ASSERT_EQ(own.size(), painted.size());
    // Counts differing pixels; a single one fails the test.
    int off = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            off += own.pixel(x, y) != painted.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(off, 0);
}

TEST(HistoryChartWidget, AChartSetAgainShowsWhatANewWidgetShows) {
    // The grid, labels and frame kept from the last paint never show through: each step repaints the
    // one widget and compares it with a widget made for that chart and size.
    auto chart = [](double level, HistoryChart::TimeAxis axis) {
        // The level also serves as the phase, so each level gives a different wave.
        return HistoryChart({hour(wave(60, level, 10, level), VNColor::cpu, Style::area)}, {},
                            ChartScale::automatic(10), 100, percent, std::move(axis));
    };
    struct Step {
        const char* what;
        HistoryChart chart;
        QSize size;
    };
    const Step steps[] = {
        {"first", chart(30, {"2 min ago", "now"}), {340, 130}},
        {"new layers under the same labels", chart(31, {"2 min ago", "now"}), {340, 130}},
        {"a higher top and its labels", chart(300, {"2 min ago", "now"}), {340, 130}},
        {"another time row", chart(300, {"1 h ago", "now"}), {340, 130}},
        {"a narrower widget", chart(300, {"1 h ago", "now"}), {300, 130}},
    };
    // One widget is reused for every step; step 0 sets the chart it was made with again.
    HistoryChartWidget widget(steps[0].chart);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        widget.setChart(step.chart);
        widget.resize(step.size);
        HistoryChartWidget fresh(step.chart);
        fresh.resize(step.size);
        // Both scales are compared, because a leftover from the last paint could show at one
        // device ratio and not at the other.
        for (const double scale : {1.0, 2.0})
            EXPECT_EQ(golden::imageOf(widget.render(scale)), golden::imageOf(fresh.render(scale)));
    }
}

TEST(HistoryChartWidget, ANewHistoryChangesNoPixelOutsideWhatItRepaints) {
    // Layers that reach the plot's every edge: lines along the top and bottom with a lone value,
    // columns with flat peaks at the top, mirrored columns.
    auto edges = [](double shift, std::string start = "2 min ago") {
        std::vector<double> line = wave(60, 50, 50, shift);
        // The top value at the left edge, left alone by the gap in slot 1, and a zero at slot 30
        // reach the plot's top and bottom.
        line[0] = 100;
        line[1] = nan;
        line[30] = 0;
        return HistoryChart({hour(line, VNColor::cpu, Style::line),
                             hour(wave(60, 50, 50, shift + 3), VNColor::gpu, Style::line)},
                            {}, ChartScale::fixed(0, 100), 100, percent,
                            HistoryChart::TimeAxis{std::move(start), "now"});
    };
    auto peaks = [](double shift) {
        std::vector<double> values = wave(60, 60, 40, shift);
        // Maxima of 100 in every slot draw flat peaks along the plot's top.
        return HistoryChart({hour(values, VNColor::cpu, Style::area, std::vector<double>(60, 100))}, {},
                            ChartScale::fixed(0, 100), 100, percent);
    };
    auto mirrored = [](double shift) {
        return HistoryChart({hour(wave(60, 50, 50, shift), VNColor::flowIn, Style::area)},
                            {hour(wave(58, 50, 50, -shift), VNColor::flowOut, Style::area)},
                            ChartScale::fixed(0, 100), 100, percent);
    };
    auto automatic = [](double level, double shift = 0) {
        return HistoryChart({hour(wave(60, level, 10, shift), VNColor::cpu, Style::area)}, {},
                            ChartScale::automatic(10), 100, percent);
    };
    struct Case {
        const char* what;
        HistoryChart from;
        HistoryChart to;
        // True when only the plot changes; new axis labels or a new time row need the whole
        // widget.
        bool plotOnly;
    };
    const Case cases[] = {
        {"lines at the plot's edges", edges(0), edges(2), true},
        {"flat peaks at the top", peaks(0), peaks(1), true},
        {"mirrored columns", mirrored(0), mirrored(3), true},
        {"the same labels on an automatic scale", automatic(30), automatic(30, 1), true},
        {"new labels", automatic(30), automatic(300), false},
        {"a new time row", edges(0), edges(0, "1 h ago"), false},
    };
    const QSize size(340, 130);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HistoryChartWidget from(c.from);
        from.resize(size);
        HistoryChartWidget to(c.to);
        to.resize(size);
        // The rect comes from the two charts alone, in points, before anything is rendered.
        const QRect changed = from.changedRect(c.from, c.to);
        // The whole rect is expected exactly for the cases whose labels or time row change.
        EXPECT_EQ(changed != from.rect(), c.plotOnly);
        for (const double scale : {1.0, 2.0}) {
            const QImage before = golden::imageOf(from.render(scale));
            const QImage after = golden::imageOf(to.render(scale));
            ASSERT_EQ(before.size(), after.size());
            // Points to device pixels: at scale 2 a rect at (10, 5) of 20 × 8 becomes one at (20,
            // 10) of 40 × 16.
            const QRect pixels(changed.topLeft() * scale, changed.size() * scale);
            int outside = 0;
            int inside = 0;
            for (int y = 0; y < before.height(); ++y)
                for (int x = 0; x < before.width(); ++x) {
                    const bool differs = before.pixel(x, y) != after.pixel(x, y);
                    (pixels.contains(x, y) ? inside : outside) += differs ? 1 : 0;
                }
            EXPECT_EQ(outside, 0) << "at scale " << scale;
            // At least one changed pixel inside, so the zero outside is not met by a case that
            // changes nothing.
            EXPECT_GT(inside, 0) << "at scale " << scale;
        }
    }
}

TEST(HistoryChartWidget, AShownChartRepaintsOnlyThePixelsANewHistoryChanges) {
    // Low columns in the right third of the plot, as a chart shows them soon after it opens.
    auto chart = [](std::size_t first, double bump = 0) {
        // NaN up to `first`, so only the right part of the plot has columns; first = 40 fills
        // slots 40 to 59.
        std::vector<double> values(60, nan);
        for (std::size_t i = first; i < 60; ++i)
            values[i] = 4 + static_cast<double>(i % 3);
        // The bump raises only slot 50; with first = 39 every column moves one slot to the left.
        values[50] += bump;
        return HistoryChart({hour(values, VNColor::cpu, Style::area)}, {}, ChartScale::fixed(0, 100), 100,
                            percent, HistoryChart::TimeAxis{"2 min ago", "now"});
    };
    // Records the union of all paint regions and the number of paints; returning false lets the
    // widget still handle each paint.
    struct PaintLog : QObject {
        QRegion painted;
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                painted += static_cast<QPaintEvent*>(event)->region();
                ++paints;
            }
            return false;
        }
    };
    // Several rounds of event processing, so that queued updates are painted before the log is
    // read.
    auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    };
    struct Case {
        const char* what;
        HistoryChart to;
    };
    const Case cases[] = {
        {"the same history again", chart(40)},
        {"one value higher", chart(40, 3)},
        {"one more slot: every column moves left", chart(39)},
        {"the same history once more", chart(39)},
    };
    HistoryChartWidget widget(chart(40));
    // Away from the pointer: no enter event, whose pointing device would outlive the application.
    widget.setGeometry(400, 400, 340, 130);
    PaintLog log;
    widget.installEventFilter(&log);
    widget.show();
    settle();
    ASSERT_GT(log.paints, 0);
    // Renders at the screen's ratio, so the pixels line up with what is painted in the window.
    const double scale = widget.devicePixelRatioF();
    // The rect for the shown chart against itself is taken as the plot; its height bounds the
    // repaints below.
    const QRect plot = widget.changedRect(widget.chart(), widget.chart());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh widgets of the shown widget's size give the pictures before and after, and so
        // which pixels should change.
        HistoryChartWidget from(widget.chart());
        HistoryChartWidget to(c.to);
        from.resize(widget.size());
        to.resize(widget.size());
        const QImage before = golden::imageOf(from.render(scale));
        const QImage after = golden::imageOf(to.render(scale));
        // The log is cleared after the off-screen renders, so only the paints caused by setChart
        // are counted.
        log.painted = {};
        log.paints = 0;
        widget.setChart(c.to);
        settle();
        int differing = 0;
        int outside = 0;
        QRect changedPoints;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x) {
                if (before.pixel(x, y) == after.pixel(x, y)) continue;
                ++differing;
                // Each changed device pixel is mapped back to points with QPoint's rounding
                // division and must lie in a painted region.
                outside += log.painted.contains(QPoint(x, y) / scale) ? 0 : 1;
                changedPoints |= QRect(QPoint(x, y) / scale, QSize(1, 1));
            }
        EXPECT_EQ(outside, 0);
        // What is repainted hugs the changed pixels: nothing when none changed, and a part of the plot
        // no taller than the columns otherwise, reaching no further than a point past them.
        EXPECT_EQ(log.paints > 0, differing > 0);
        // Repaints of the low columns stay under a quarter of the plot's height.
        EXPECT_LT(log.painted.boundingRect().height(), plot.height() / 4);
        if (differing > 0) {
            // One point of slack on every side around the changed pixels.
            EXPECT_TRUE(changedPoints.adjusted(-1, -1, 1, 1).contains(log.painted.boundingRect()))
                << "changed " << changedPoints.x() << "," << changedPoints.y() << " " << changedPoints.width()
                << "x" << changedPoints.height();
        }
    }
    // After the parts repainted, the window shows the last chart's picture over its background.
    HistoryChartWidget fresh(widget.chart());
    fresh.resize(widget.size());
    // The expected picture is the window's background colour with the fresh widget's render drawn
    // over it.
    QImage expected(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    expected.fill(widget.palette().window().color());
    QPainter(&expected).drawImage(0, 0, golden::imageOf(fresh.render(scale)));
    // grabWindow reads the pixels actually on screen; they are converted to the same format so the
    // images compare pixel for pixel.
    const QImage shown = widget.screen()
                             ->grabWindow(widget.winId())
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown, expected);
}

TEST(HistoryChartWidget, PointerMovesWithinASlotRepaintNothing) {
    HistoryChartWidget widget(HistoryChart({hour(wave(60, 50, 20, 0), VNColor::cpu, Style::area)}, {},
                                           ChartScale::automatic(1), 100, percent));
    widget.resize(364, 110);  // a 300-point plot: slots 5 points wide
    // The first tracked position repaints once.
    widget.trackPointer(101);
    EXPECT_EQ(widget.pointerRepaints(), 1);
    // Moves from 100.2 to about 104.9 stay in the slot that 101 fell in, so no repaint is added.
    for (double x = 100.2; x < 105; x += 0.3)
        widget.trackPointer(x);
    EXPECT_EQ(widget.pointerRepaints(), 1);
    // 106 lies in the next slot, which makes the second repaint.
    widget.trackPointer(106);
    EXPECT_EQ(widget.pointerRepaints(), 2);
    // Leaving the plot repaints once; leaving it again repaints nothing.
    widget.trackPointer(std::nullopt);
    widget.trackPointer(std::nullopt);
    EXPECT_EQ(widget.pointerRepaints(), 3);

    // The preview is inherited from an ancestor.
    QWidget parent;
    // A child of a plain QWidget; hoverPreview finds the preview set later on that parent.
    HistoryChartWidget child(widget.chart(), &parent);
    EXPECT_EQ(child.hoverPreview(), std::nullopt);
    parent.setProperty(HistoryChartWidget::previewProperty, 0.25);
    EXPECT_EQ(child.hoverPreview(), 0.25);
}

}  // namespace history_chart_widget_tests
}  // namespace varnel
