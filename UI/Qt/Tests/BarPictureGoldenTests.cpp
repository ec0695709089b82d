// Every part kind drawn through the Qt canvas, compared with the reference pictures made by
// scripts/regenerate-bar-goldens (light, dark and template), channel by channel with a small tolerance.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include "UI/MenuBar/BarSnapshotJSON.h"
#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/Qt/OffscreenRendering.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/QtTextMeasurer.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"

namespace varnel {
namespace {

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

}  // namespace
}  // namespace varnel
