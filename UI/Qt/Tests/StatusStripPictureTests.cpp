// The simulated menu bar with real pictures drawn through the Qt canvas: four separate items, the
// combined item with its highlight, and two other applications' items, composed light and dark into
// PNG files a reviewer can look at (written to the working directory, their paths printed).

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include "Foundation/ManualExecutor.h"
#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/MenuBar/StatusBarModel.h"
#include "UI/MenuBar/StatusItemGroup.h"
#include "UI/Qt/OffscreenRendering.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/QtTextMeasurer.h"

namespace varnel {
namespace status_strip_picture_tests {

BarPart part(BarPart::Value value) { return BarPart{std::move(value)}; }

BarSeries series(int seed, BarTone tone) {
    BarSeries s;
    s.tone = tone;
    s.slots = 30;
    for (int i = 0; i < 30; ++i)
        s.heights.push_back(static_cast<std::uint8_t>((i * 7 + seed * 13) % 31 + 2));
    return s;
}

// Pictures like the modules' own, with fixed figures.
class ShowcaseModel final : public BarRoundModel {
public:
    BarPrecision barPrecision() const override { return BarPrecision::stable; }
    bool showsBarDot() const override { return true; }
    // Builds one snapshot per module from fixed parts and ignores the configuration and
    // stabilizer, so every round draws the same picture; kinds without a case, such as sensors,
    // get a single coral status dot.
    MenuBarSnapshot makeSnapshot(ModuleKind kind, const MenuBarConfiguration&, int scale,
                                 MenuBarStabilizer&) const override {
        std::vector<BarPart> parts;
        switch (kind) {
            case ModuleKind::cpu:
                parts = {part(BarPart::Symbol{"cpu", BarTone::primary()}),
                         part(BarPart::Columns{{series(1, BarTone::palette(PaletteColor::iris))}}),
                         part(BarPart::Text{"23%", "100%"})};
                break;
            case ModuleKind::memory:
                parts = {part(BarPart::Ring{62, BarTone::palette(PaletteColor::lagoon)}),
                         part(BarPart::Text{"62%", "100%"})};
                break;
            case ModuleKind::network:
                parts = {
                    part(BarPart::Mirror{series(2, BarTone::primary()), series(3, BarTone::secondary())}),
                    part(BarPart::Stacked{{"↑", BarTone::secondary(), "12 KB/s"},
                                          {"↓", BarTone::secondary(), "1.4 MB/s"},
                                          "888.8 KB/s"})};
                break;
            case ModuleKind::disks:
                parts = {part(BarPart::Level{40, BarTone::primary()})};
                break;
            case ModuleKind::battery:
                parts = {part(BarPart::Battery{180, BatteryState::charging, BarTone::primary()}),
                         part(BarPart::Text{"81%", "100%"})};
                break;
            default:
                parts = {part(BarPart::StatusDot{true, BarTone::palette(PaletteColor::coral)})};
                break;
        }
        // The snapshot keeps the scale it was asked for.
        return MenuBarSnapshot(kind, std::move(parts), scale);
    }
};

TEST(StatusStripPicture, SimulatedStripComposesEveryShownItem) {
    QtTextMeasurer measurer;
    QtSymbolImages symbols;
    const auto canvases = makeQtCanvasFactory();
    MenuBarRenderer renderer(measurer, symbols, *canvases);
    ManualExecutor main;
    // A 1200 by 800 pt screen whose bar already holds two items of other applications, 30 and 26
    // pt wide.
    StatusBarModel host(StatusBarScreen{{0, 0, 1200, 800}, std::nullopt, std::nullopt});
    host.addOtherItem(30, 0);
    host.addOtherItem(26, 1);

    StatusItemGroup group(host, main, StatusItemPresenter::stableMinimumInterval);
    std::vector<StatusItemGroup::Entry> entries;
    for (const auto kind : {ModuleKind::cpu, ModuleKind::memory, ModuleKind::network, ModuleKind::disks})
        entries.push_back(
            {std::make_shared<StatusItemPresenter>(host, host.createItem(), renderer, main), kind, {}});
    const auto combined = std::make_shared<CombinedItemPresenter>(host, host.createItem(), renderer, main);
    group.setEntries(entries);
    // Battery and sensors share the combined item; the model draws sensors through its default
    // case.
    group.setCombined(
        StatusItemGroup::CombinedEntry{combined, {{ModuleKind::battery, {}}, {ModuleKind::sensors, {}}}});
    const auto model = std::make_shared<ShowcaseModel>();
    group.updateAll(model);
    // Battery becomes the active module of the combined item.
    combined->setActive(ModuleKind::battery);
    // The updateAll call must have run exactly one round.
    ASSERT_EQ(group.roundCount(), 1);

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        host.setDark(dark);
        main.runUntilIdle();  // the presenters redraw for the appearance
        const Bitmap strip = host.compose(2);
        ASSERT_FALSE(strip.isEmpty());
        // Every item is on screen and has ink of its own in its frame.
        const double left = 1200 - strip.pointSize().width;
        for (const auto id : host.order()) {
            const auto frame = host.screenFrame(id);
            ASSERT_TRUE(frame.has_value());
            // The top-left pixel stands for the empty bar, and every pixel that differs from it
            // counts as the item's ink.
            const std::uint32_t background = strip.pixel(0, 0);
            int ink = 0;
            for (int y = 0; y < strip.height(); ++y)
                for (int x = static_cast<int>((frame->x - left) * 2);
                     x < static_cast<int>((frame->maxX() - left) * 2); ++x)
                    ink += strip.pixel(x, y) != background;
            // Requiring more than 20 inked pixels rules out an item that drew nothing or only a
            // few stray pixels.
            EXPECT_GT(ink, 20) << "item " << id;
        }
        const auto path =
            std::filesystem::absolute(std::string("status-strip-") + (dark ? "dark" : "light") + ".png");
        ASSERT_TRUE(writePNG(strip, path.string()));
        std::cout << "status strip: " << path.string() << "\n";
    }
    // The last pass was dark, so the combined item's latest drawing must be the dark one.
    EXPECT_EQ(combined->renderedDark(), true);
}

}  // namespace status_strip_picture_tests
}  // namespace varnel
