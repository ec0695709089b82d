// Every part kind drawn through the Qt canvas, compared with the reference pictures made by
// scripts/regenerate-bar-goldens (light, dark and template), channel by channel with a small tolerance.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include "UI/MenuBar/BarSnapshotJSON.h"
#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/Qt/OffscreenRendering.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/QtTextMeasurer.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"

namespace varnel {
namespace bar_picture_golden_tests {

// PNG keeps straight alpha: the round trip of premultiplied values moves a channel by a step or two.
constexpr int tolerance = 3;

std::string fixture(const std::string& name) { return std::string(VARNEL_FIXTURES) + "/BarPictures/" + name; }

TEST(BarPictureGolden, EveryPartKindMatchesItsReferenceInEveryAppearance) {
    std::ifstream file(fixture("parts.json"));
    std::ostringstream text;
    text << file.rdbuf();
    const auto snapshots = readBarSnapshots(text.str());
    ASSERT_TRUE(snapshots.has_value()) << snapshots.error();
    ASSERT_GE(snapshots->size(), 17u);

    QtTextMeasurer measurer;
    QtSymbolImages symbols;
    const auto canvases = makeQtCanvasFactory();
    MenuBarRenderer renderer(measurer, symbols, *canvases);
    struct Mode {
        const char* folder;
        bool dark;
        bool templateMode;
    };
    for (const Mode mode :
         {Mode{"light", false, false}, Mode{"dark", true, false}, Mode{"template", false, true}}) {
        for (const auto& [name, snapshot] : *snapshots) {
            SCOPED_TRACE(std::string(mode.folder) + "/" + name);
            const auto drawn = renderer.bitmap(snapshot, mode.dark, mode.templateMode);
            ASSERT_TRUE(drawn.has_value());
            const auto reference =
                readPNG(fixture(std::string(mode.folder) + "/" + name + ".png"), snapshot.scale);
            ASSERT_TRUE(reference.has_value()) << "no reference picture: run scripts/regenerate-bar-goldens";
            ASSERT_EQ(drawn->width(), reference->width());
            ASSERT_EQ(drawn->height(), reference->height());
            const auto worst = golden::largestDifference(*drawn, *reference);
            EXPECT_LE(worst.channels, tolerance) << "at pixel " << worst.x << ", " << worst.y;
        }
    }
}

TEST(BarPictureGolden, TheComparisonSeesAOnePixelShift) {
    // A guard on the test itself: the same picture with its parts moved by one point must not pass.
    QtTextMeasurer measurer;
    QtSymbolImages symbols;
    const auto canvases = makeQtCanvasFactory();
    MenuBarRenderer renderer(measurer, symbols, *canvases);
    MenuBarSnapshot ring(ModuleKind::cpu, {BarPart{BarPart::Ring{50, BarTone::primary()}}}, 2);
    const auto a = renderer.bitmap(ring, false, false);
    ring.parts.insert(ring.parts.begin(), BarPart{BarPart::Symbol{"no.such.symbol", BarTone::primary()}});
    ring.parts.push_back(BarPart{BarPart::Symbol{"no.such.symbol", BarTone::primary()}});
    const auto b = renderer.bitmap(ring, false, false);  // 0 + 4 + 16 + 4 + 0: the ring moved 4 pt
    ASSERT_TRUE(a && b);
    EXPECT_GT(golden::largestDifference(*a, *b).channels, tolerance);
}

// The update dot as drawn: the pixels a picture gains with the dot form a disc of 4 points at the
// badge's place (30 × 22 points: (25.5, 16.5) y-up, so 1.5 points from the top), filled black in light,
// white in dark, both at 0.85, and opaque black in a template.
TEST(BarPictureGolden, TheUpdateDotIsADiscInTheTopRightCorner) {
    QtTextMeasurer measurer;
    QtSymbolImages symbols;
    const auto canvases = makeQtCanvasFactory();
    MenuBarRenderer renderer(measurer, symbols, *canvases);
    struct Mode {
        const char* name;
        bool dark;
        bool templateMode;
        std::uint32_t centre;  ///< premultiplied 0xAARRGGBB
    };
    for (const Mode mode : {Mode{"light", false, false, 0xD9000000}, Mode{"dark", true, false, 0xD9D9D9D9},
                            Mode{"template", false, true, 0xFF000000}}) {
        SCOPED_TRACE(mode.name);
        // A battery is 25 points wide: with the dot's 5 the picture is 30 × 22 points, 60 × 44 pixels.
        MenuBarSnapshot snapshot(ModuleKind::battery,
                                 {BarPart{BarPart::Battery{40, std::nullopt, BarTone::primary()}}}, 2);
        const auto without = renderer.bitmap(snapshot, mode.dark, mode.templateMode);
        snapshot.showsUpdateDot = true;
        const auto with = renderer.bitmap(snapshot, mode.dark, mode.templateMode);
        ASSERT_TRUE(without && with);
        ASSERT_EQ(with->pointSize(), (Size{30, 22}));
        int minX = with->width(), minY = with->height(), maxX = -1, maxY = -1;
        for (int y = 0; y < with->height(); ++y)
            for (int x = 0; x < with->width(); ++x)
                if (with->pixel(x, y) != without->pixel(x, y)) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
        // (25.5, 1.5, 4, 4) y-down, in pixels at two per point.
        EXPECT_EQ(minX, 51);
        EXPECT_EQ(maxX, 58);
        EXPECT_EQ(minY, 3);
        EXPECT_EQ(maxY, 10);
        for (const auto& [x, y] : {std::pair{54, 6}, std::pair{55, 7}, std::pair{54, 7}, std::pair{55, 6}}) {
            const std::uint32_t pixel = with->pixel(x, y);
            for (int shift : {0, 8, 16, 24}) {
                const int got = static_cast<int>((pixel >> shift) & 0xFF);
                const int wanted = static_cast<int>((mode.centre >> shift) & 0xFF);
                EXPECT_NEAR(got, wanted, 2) << "channel " << shift << " at " << x << ", " << y;
            }
        }
        // The corners of the dot's square stay as the picture was: it is round.
        EXPECT_EQ(with->pixel(51, 3), without->pixel(51, 3));
        EXPECT_EQ(with->pixel(58, 10), without->pixel(58, 10));
    }
}

}  // namespace bar_picture_golden_tests
}  // namespace varnel
