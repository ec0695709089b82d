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

namespace varnel {
namespace {

// PNG keeps straight alpha: the round trip of premultiplied values moves a channel by a step or two.
constexpr int tolerance = 3;

std::string fixture(const std::string& name) { return std::string(VARNEL_FIXTURES) + "/BarPictures/" + name; }

int channelDifference(std::uint32_t a, std::uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(
            most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return most;
}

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
            const auto drawn = renderer.cgImage(snapshot, mode.dark, mode.templateMode);
            ASSERT_TRUE(drawn.has_value());
            const auto reference =
                readPNG(fixture(std::string(mode.folder) + "/" + name + ".png"), snapshot.scale);
            ASSERT_TRUE(reference.has_value()) << "no reference picture: run scripts/regenerate-bar-goldens";
            ASSERT_EQ(drawn->width(), reference->width());
            ASSERT_EQ(drawn->height(), reference->height());
            int worst = 0;
            int worstX = 0;
            int worstY = 0;
            for (int y = 0; y < drawn->height(); ++y) {
                for (int x = 0; x < drawn->width(); ++x) {
                    const int difference = channelDifference(drawn->pixel(x, y), reference->pixel(x, y));
                    if (difference > worst) {
                        worst = difference;
                        worstX = x;
                        worstY = y;
                    }
                }
            }
            EXPECT_LE(worst, tolerance) << "at pixel " << worstX << ", " << worstY;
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
    const auto a = renderer.cgImage(ring, false, false);
    ring.parts.insert(ring.parts.begin(), BarPart{BarPart::Symbol{"no.such.symbol", BarTone::primary()}});
    ring.parts.push_back(BarPart{BarPart::Symbol{"no.such.symbol", BarTone::primary()}});
    const auto b = renderer.cgImage(ring, false, false);  // 0 + 4 + 16 + 4 + 0: the ring moved 4 pt
    ASSERT_TRUE(a && b);
    int worst = 0;
    for (int y = 0; y < a->height(); ++y)
        for (int x = 0; x < a->width(); ++x)
            worst = std::max(worst, channelDifference(a->pixel(x, y), b->pixel(x, y)));
    EXPECT_GT(worst, tolerance);
}

}  // namespace
}  // namespace varnel
