// The gauges drawn through the Qt canvas: golden pictures in light and dark, pixel probes of the
// battery glyph's cut-out, and the ring figure sized with the real font.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include "UI/Charts/BatteryGlyph.h"
#include "UI/Charts/CompositionBar.h"
#include "UI/Charts/CoreColumns.h"
#include "UI/Charts/LevelBar.h"
#include "UI/Charts/RingFigure.h"
#include "UI/Charts/RingGauge.h"
#include "UI/Qt/QtCanvas.h"
#include "UI/Qt/QtTextMeasurer.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Values/VNColor.h"

namespace varnel {
namespace gauge_golden_tests {

constexpr double scale = 2;

Bitmap draw(Size size, const std::function<void(Canvas&)>& body) {
    Bitmap bitmap = *Bitmap::make(size, scale);
    QtCanvasFactory factory;
    auto canvas = factory.makeCanvas(bitmap);
    body(*canvas);
    return bitmap;
}

// The picture on the dropdown's background of `appearance`.
QImage onBackground(const Bitmap& bitmap, AppearanceVariant appearance) {
    return golden::onBackground(golden::imageOf(bitmap), appearance);
}

void expectGolden(const QImage& image, const std::string& name) {
    golden::expectGolden(image, "gauges", name);
}

const char* suffix(AppearanceVariant appearance) { return isDark(appearance) ? "dark" : "light"; }

constexpr std::array<AppearanceVariant, 2> appearances{AppearanceVariant::light, AppearanceVariant::dark};

TEST(GaugeGolden, RingsWithFiguresAndCaptions) {
    const QtTextMeasurer measurer;
    for (AppearanceVariant appearance : appearances) {
        const Bitmap bitmap = draw({330, 130}, [&](Canvas& canvas) {
            struct Ring {
                double value;
                AdaptiveColor color;
                const char* figure;
                std::optional<std::string> unit;
                const char* name;
            };
            const std::vector<Ring> rings{{0.42, VNColor::cpu, "42", "%", "CPU"},
                                          {0.07, VNColor::gpu, "7", "%", "GPU"},
                                          {1.3, VNColor::memory, "100", "%", "Memory"},
                                          {0, VNColor::battery, "0", "%", "Idle"}};
            double x = 10;
            for (const Ring& ring : rings) {
                const RingFigure style("100", 70, 7, ring.unit, measurer);
                RingGauge(ring.value, ring.color, 7, 40,
                          RingFigureText{ring.figure, ring.unit, style, ring.color})
                    .draw(canvas, {x, 10, 70, 70}, appearance, measurer);
                RingName::verbatim(ring.name).draw(canvas, {x - 5, 84, 80, 18}, appearance, measurer);
                x += 80;
            }
            // The sensors' header: rings without a figure, in a wide frame.
            RingGauge<>(0.66, VNColor::warning, 4, 60).draw(canvas, {10, 104, 60, 24}, appearance, measurer);
            RingGauge<>(0.2, VNColor::ok, 4, 0).draw(canvas, {70, 104, 24, 24}, appearance, measurer);
        });
        expectGolden(onBackground(bitmap, appearance), std::string("rings-") + suffix(appearance));
    }
}

TEST(GaugeGolden, CoreColumnsAndBars) {
    std::vector<CoreLoad> cores;
    const std::vector<double> usage{0.92, 0.55, 0.31, 0.02, 0.7, 0.15, 0, 1.4};
    for (std::size_t i = 0; i < usage.size(); ++i)
        cores.push_back({static_cast<std::int64_t>(i), i < 4 ? 0 : 1, usage[i]});
    const double columns = CoreColumns::width(cores, 10, 4);
    for (AppearanceVariant appearance : appearances) {
        const Bitmap bitmap = draw({250, 110}, [&](Canvas& canvas) {
            CoreColumns{cores, VNColor::coreLevel, 10, 4}.draw(canvas, {10, 10, columns, 44}, appearance);
            LevelBar{0.63, VNColor::disks}.draw(canvas, {10, 60, 230, 20}, appearance);
            LevelBar{0.0005, VNColor::battery}.draw(canvas, {140, 10, 100, 8}, appearance);
            LevelBar{0.97, VNColor::battery}.draw(canvas, {140, 24, 100, 8}, appearance);
            CompositionBar{{{"app", 6.2, VNColor::memApp},
                            {"wired", 2.1, VNColor::memWired},
                            {"compressed", 1.3, VNColor::memCompressed},
                            {"cached", 3.5, VNColor::memCached}},
                           16}
                .draw(canvas, {10, 88, 230, 12}, appearance);
        });
        expectGolden(onBackground(bitmap, appearance), std::string("cores-and-bars-") + suffix(appearance));
    }
}

TEST(GaugeGolden, ACoreFillIsItsColumnCutAtItsLevel) {
    // Levels in the bottom end, the straight part and the top end of a 10 x 44 column with round ends,
    // on a whole and on a half device pixel: the fill covers the column's area below its level (less
    // a few hundredths of a square point that antialiasing loses along the outline), and nothing
    // above it.
    constexpr double top = 3;
    constexpr double height = 44;
    constexpr double r = 5;
    const auto areaBelow = [&](double cut) {
        double area = 0;
        constexpr double step = 1e-4;
        for (double y = std::max(cut, top) + step / 2; y < top + height; y += step) {
            const double centre = std::clamp(y, top + r, top + height - r);
            const double dy = y - centre;
            area += 2 * std::sqrt(std::max(0.0, r * r - dy * dy)) * step;
        }
        return area;
    };
    for (const double usage : {0.01, 0.05, 0.11, 0.25, 0.5, 0.8, 0.9, 0.97, 0.99, 1.0}) {
        for (const double x : {4.0, 4.25}) {
            const std::vector<CoreLoad> cores{{0, 0, usage}};
            const Bitmap own = draw({20, 50}, [&](Canvas& canvas) {
                canvas.setFillColor(Color::black());
                CanvasPath path;
                CoreColumnsShape{cores, 0, 10, 4}.appendFills(path, {x, top, 10, height});
                canvas.fillPath(path);
            });
            const double cut = top + height * (1 - usage);
            double covered = 0;
            int highestInked = own.height();
            for (int row = 0; row < own.height(); ++row) {
                for (int column = 0; column < own.width(); ++column) {
                    const std::uint32_t alpha = own.pixel(column, row) >> 24;
                    covered += alpha / 255.0 / (scale * scale);
                    if (alpha > 0) highestInked = std::min(highestInked, row);
                }
            }
            EXPECT_NEAR(covered, areaBelow(cut), 0.01 * areaBelow(cut) + 0.2) << usage << " at " << x;
            EXPECT_GE(highestInked, static_cast<int>(std::floor(cut * scale))) << usage << " at " << x;
        }
    }
}

TEST(GaugeGolden, BatteryGlyphsInEveryState) {
    const std::array<BatteryState, 4> states{BatteryState::discharging, BatteryState::charging,
                                             BatteryState::charged, BatteryState::pluggedNotCharging};
    const std::array<double, 4> levels{0.35, 0.6, 1, 0.8};
    for (AppearanceVariant appearance : appearances) {
        const Bitmap bitmap = draw({200, 70}, [&](Canvas& canvas) {
            for (std::size_t i = 0; i < states.size(); ++i) {
                const AdaptiveColor fill = i == 0 ? VNColor::warning : VNColor::battery;
                const double x = 10 + 48 * static_cast<double>(i);
                BatteryGlyph{levels[i], states[i], fill, VNColor::textSecondary, 10}.draw(
                    canvas, {x, 8}, {30, 14}, appearance);
                BatteryGlyph{levels[i], states[i], fill, VNColor::textSecondary, 20}.draw(
                    canvas, {x, 30}, {44, 24}, appearance);
            }
        });
        expectGolden(onBackground(bitmap, appearance), std::string("battery-") + suffix(appearance));
    }
}

TEST(GaugeQt, BatterySymbolIsCutOutOfTheFillWithAMarginAndDrawnInTheOutlineColour) {
    const Color fill = Color::hex(0x30C050);
    const Color outline = Color::hex(0x202080);
    Bitmap bitmap = *Bitmap::make(Size{30, 14}, 4);
    QtCanvasFactory factory;
    auto canvas = factory.makeCanvas(bitmap);
    BatteryGlyph{1, BatteryState::charging, AdaptiveColor::of(fill, fill),
                 AdaptiveColor::of(outline, outline), 10}
        .draw(*canvas, {0, 0}, {30, 14}, AppearanceVariant::light);
    canvas.reset();
    const auto at = [&](double x, double y) {
        return bitmap.pixel(static_cast<int>(x * 4), static_cast<int>(y * 4));
    };
    // Inside the bolt: the outline colour, opaque.
    EXPECT_EQ(at(13, 7), 0xFF000000u | outline.rgb());
    // 0.37 pt outside the bolt's lower right edge, within the 1 pt margin: nothing of the fill.
    EXPECT_LE(at(16.9, 7) >> 24, 8u);
    // Left of the symbol: the fill.
    EXPECT_EQ(at(5, 7), 0xFF000000u | fill.rgb());
    // The body's outline is drawn at 0.55 opacity.
    EXPECT_NEAR(static_cast<double>(at(10, 0.75) >> 24), 0.55 * 255, 3);
}

TEST(GaugeQt, RingValueArcRunsClockwiseFromTheBottomOverTheLeft) {
    // A third of a ring without a gap: 120° from straight down (90°) over the lower left to just past
    // the left (210°). Radius 18 around (20, 20).
    const Color red = Color::hex(0xFF0000);
    const Bitmap bitmap = draw({40, 40}, [&](Canvas& canvas) {
        RingArcs{1.0 / 3, AdaptiveColor::of(red, red), 4, 0}.draw(canvas, {0, 0, 40, 40},
                                                                  AppearanceVariant::light);
    });
    const auto at = [&](double x, double y) {
        return bitmap.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    EXPECT_EQ(at(7.27, 32.73), 0xFFFF0000u);  // 135°, down and left
    EXPECT_EQ(at(2, 20), 0xFFFF0000u);        // 180°, left
    // 45° (down and right), 225° (up and left) and the right: the track only.
    for (const auto& [x, y] : {std::pair{32.73, 32.73}, std::pair{7.27, 7.27}, std::pair{38.0, 20.0}})
        EXPECT_LT(at(x, y) >> 24, 0x40u) << x << " " << y;
}

TEST(GaugeQt, RingFigureSizedWithThePinnedFont) {
    const QtTextMeasurer measurer;
    const double room = 68 * RingFigure::widthShare;
    // "100%" in the pinned family's bold face at 23 pt is wider than the room: the loop shrinks it
    // to the largest half point at which it fits.
    const RingFigure figure("100%", 80, 6, std::nullopt, measurer);
    EXPECT_LT(figure.size, 23);
    EXPECT_GT(figure.size, 14);
    EXPECT_LE(measurer.advance("100%", figure.font()), room);
    EXPECT_GT(measurer.advance("100%", RingFigure(figure.size + 0.5).font()), room);
    // Two digits fit at the starting size.
    EXPECT_EQ(RingFigure("42", 80, 6, std::nullopt, measurer).size, 23);
}

}  // namespace gauge_golden_tests
}  // namespace varnel
