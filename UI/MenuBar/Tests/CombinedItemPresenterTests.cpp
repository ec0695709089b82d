/*
 * Tests how several modules share one status item. CombinedLayout turns each module's image width
 * into a zone that has padding around the image. CombinedItemPresenter uses that layout to place
 * one layer per module, set the item length, resolve clicks, place the highlight and build
 * accessibility elements. change() reports whether nothing, only values or the geometry differ;
 * draw() returns how many modules it re-rendered. Counters such as layoutCount, drawCount and
 * lengthCount show which work a call did. The last test checks the preview that draws the same
 * combined picture for a given display scale.
 */
#include "UI/MenuBar/CombinedItemPresenter.h"

#include <gtest/gtest.h>

#include "UI/MenuBar/CombinedBarPreview.h"
#include "UI/MenuBar/Tests/Support/StatusItemFixture.h"

namespace varnel {
namespace combined_item_presenter_tests {

using namespace varnel::testing;
using Zone = CombinedLayout::Zone;

TEST(CombinedLayout, ZonesMeetMidwayBetweenImages) {
    struct Case {
        const char* name;
        std::vector<std::pair<ModuleKind, double>> widths;
        std::vector<Zone> zones;
        double width;
    };
    const auto cpu = ModuleKind::cpu;
    const auto memory = ModuleKind::memory;
    const auto network = ModuleKind::network;
    // Each zone reads: kind, zone start, zone end, image x, image width. Images get 4 pt at the
    // outer ends and 16 pt between them, and each zone boundary falls midway in the gap. For
    // widths 30 and 40, the first image ends at 34 and the next starts at 50, so the boundary is
    // 42 and the width is 50 + 40 + 4 = 94.
    const std::vector<Case> cases{
        {"none", {}, {}, 0},
        {"one of 30", {{cpu, 30}}, {{cpu, 0, 38, 4, 30}}, 38},
        {"30 and 40", {{cpu, 30}, {memory, 40}}, {{cpu, 0, 42, 4, 30}, {memory, 42, 94, 50, 40}}, 94},
        {"three of 20",
         {{cpu, 20}, {memory, 20}, {network, 20}},
         {{cpu, 0, 32, 4, 20}, {memory, 32, 68, 40, 20}, {network, 68, 100, 76, 20}},
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CombinedLayout layout(c.widths);
        EXPECT_EQ(layout.zones, c.zones);
        EXPECT_EQ(layout.width, c.width);
    }
}

class CombinedItemPresenterTest : public ::testing::Test, public StatusItemFixture {
protected:
    CombinedItemPresenterTest() : item(host.createItem()), presenter(host, item, renderer, main) {}

    // Builds a scale-2 snapshot; an empty label string means no label at all.
    static MenuBarSnapshot shot(ModuleKind kind, std::vector<BarPart> parts, std::string label = "") {
        return MenuBarSnapshot(kind, std::move(parts), 2,
                               label.empty() ? std::nullopt : std::optional<std::string>(label));
    }
    // Two modules with images 28 pt (a composition) and 44 pt (a ring, 4 pt, a level) wide.
    std::vector<MenuBarSnapshot> pair(std::uint8_t a = 10, std::uint8_t b = 20) {
        return {shot(ModuleKind::cpu, {composition()}), shot(ModuleKind::memory, {ring(a), level(b)})};
    }

    StatusItemID item;
    CombinedItemPresenter presenter;
};

TEST_F(CombinedItemPresenterTest, FirstDrawLaysOutRendersEveryModuleAndNamesTheZones) {
    EXPECT_EQ(host.item(item)->accessibilityLabel, "Varnel");
    const auto snapshots = pair();
    EXPECT_EQ(presenter.change(snapshots), CombinedChange::geometry);
    // A first draw renders both modules, so it returns 2.
    EXPECT_EQ(presenter.draw(snapshots, false), 2);
    // Images 28 and 44: zones [0, 40] and [40, 96].
    EXPECT_EQ(presenter.layout().zones,
              (std::vector<Zone>{{ModuleKind::cpu, 0, 40, 4, 28}, {ModuleKind::memory, 40, 96, 48, 44}}));
    EXPECT_EQ(presenter.modules(), (std::vector<ModuleKind>{ModuleKind::cpu, ModuleKind::memory}));
    const auto* state = host.item(item);
    ASSERT_EQ(state->layers.size(), 2u);
    // The memory layer sits at its image x, 48, not at its zone start; its height is the 22 pt
    // bar.
    EXPECT_EQ(state->layers[1].frame, (Rect{48, 0, 44, 22}));
    EXPECT_TRUE(state->layers[0].contents && state->layers[1].contents);
    EXPECT_EQ(host.length(item), 96);
    EXPECT_EQ(presenter.layoutCount(), 1);
    EXPECT_EQ(state->accessibilityLabel, "Varnel, 2 modules");
    ASSERT_EQ(state->accessibilityChildren.size(), 2u);
    // Accessibility children cover whole zones, here 40 to 96, so 56 wide.
    EXPECT_EQ(state->accessibilityChildren[1].frame, (Rect{40, 0, 56, 22}));
    EXPECT_EQ(presenter.change(snapshots), CombinedChange::none);
}

TEST_F(CombinedItemPresenterTest, ModuleAtResolvesClicksByZone) {
    presenter.draw(pair(), false);
    // Making the item wider than the 96 pt layout lets the cases reach the slack past the last
    // zone.
    host.setLength(item, 120);
    struct Case {
        double x;
        std::optional<ModuleKind> kind;
    };
    // A boundary belongs to the zone on its right (40 is memory), and the last zone stretches to
    // the item's length (110 is still memory). Points off the item, NaN included, find no module.
    const std::vector<Case> cases{
        {0, ModuleKind::cpu},     {39.9, ModuleKind::cpu},      {40, ModuleKind::memory},
        {96, ModuleKind::memory}, {110, ModuleKind::memory},    {-1, std::nullopt},
        {120.5, std::nullopt},    {std::nan(""), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(presenter.module(c.x), c.kind);
    }
    // zoneRect uses the layout's zone, not the widened item length.
    EXPECT_EQ(presenter.zoneRect(ModuleKind::memory), (Rect{40, 0, 56, 22}));
    EXPECT_EQ(presenter.zoneRect(ModuleKind::battery), std::nullopt);
}

TEST_F(CombinedItemPresenterTest, NewValuesReRenderOnlyTheChangedModules) {
    presenter.draw(pair(10, 20), false);
    const auto values = pair(10, 99);
    // Only memory's level moved, from 20 to 99, so the change is in values: one module is
    // re-rendered and the layout is kept.
    EXPECT_EQ(presenter.change(values), CombinedChange::values);
    EXPECT_EQ(presenter.draw(values, false), 1);
    EXPECT_EQ(presenter.drawCount(ModuleKind::cpu), 1);
    EXPECT_EQ(presenter.drawCount(ModuleKind::memory), 2);
    EXPECT_EQ(presenter.layoutCount(), 1);

    // Only the label: nothing to draw.
    auto labelled = values;
    labelled[0].label = "CPU 12%";
    EXPECT_EQ(presenter.change(labelled), CombinedChange::none);

    // A new template changes the geometry: laid out again, every module rendered.
    auto wider = values;
    wider[0] = shot(ModuleKind::cpu, {text("5%", "100%")});
    EXPECT_EQ(presenter.change(wider), CombinedChange::geometry);
    EXPECT_EQ(presenter.draw(wider, false), 2);
    EXPECT_EQ(presenter.layoutCount(), 2);
}

TEST_F(CombinedItemPresenterTest, SwitchToDarkReRendersEveryModuleAndRecoloursTheHighlight) {
    presenter.draw(pair(), false);
    EXPECT_EQ(presenter.highlight().color, Color::black(0.119));
    host.setDark(true);
    // The dark switch alone, with the same snapshots, is reported as a geometry change.
    EXPECT_EQ(presenter.change(pair()), CombinedChange::geometry);
    main.runUntilIdle();  // the coalesced appearance check
    EXPECT_EQ(presenter.drawCount(ModuleKind::cpu), 2);
    EXPECT_EQ(presenter.drawCount(ModuleKind::memory), 2);
    // Both modules were re-rendered for the new appearance, yet layoutCount stays 1.
    EXPECT_EQ(presenter.layoutCount(), 1);
    // The highlight colour follows the appearance: white instead of black, at the same alpha.
    EXPECT_EQ(host.item(item)->highlight.color, Color::white(0.119));
    EXPECT_EQ(presenter.renderedDark(), true);
}

TEST_F(CombinedItemPresenterTest, HighlightSitsBehindTheActiveModulesImage) {
    // A 24 pt button, taller than the 22 pt images, shows how the highlight is placed vertically.
    host.setButtonHeight(item, 24);
    presenter.draw(pair(), false);
    presenter.setActive(ModuleKind::memory);
    const auto& highlight = host.item(item)->highlight;
    EXPECT_TRUE(highlight.shown);
    // Memory's image spans 48 to 92. The highlight adds 4 pt on each side, giving 44 to 96, so 52
    // wide, and sits at y 1, which centres 22 pt in 24.
    EXPECT_EQ(highlight.frame, (Rect{44, 1, 52, 22}));
    EXPECT_EQ(highlight.cornerRadius, 5);
    // Zone rects, unlike the highlight, take the full button height.
    EXPECT_EQ(presenter.zoneRect(ModuleKind::memory), (Rect{40, 0, 56, 24}));
    presenter.setActive(ModuleKind::battery);  // no zone
    EXPECT_FALSE(host.item(item)->highlight.shown);
    presenter.setActive(std::nullopt);
    EXPECT_FALSE(host.item(item)->highlight.shown);
}

TEST_F(CombinedItemPresenterTest, LengthShrinksOnlyByFourPoints) {
    // One module of 90 pt: layout width 98; of 88 pt: 96.
    const auto ninety = shot(ModuleKind::cpu, {text("1", "1234567890"), battery()});
    auto eightyEight = shot(ModuleKind::cpu, {text("1", "123456789"), level(1)});
    eightyEight.showsUpdateDot = true;
    host.setLength(item, 100);
    presenter.draw({ninety}, false);
    EXPECT_EQ(presenter.layout().width, 98);
    // 98 is only 2 pt under 100, so the length is left alone and no length change is counted.
    EXPECT_EQ(host.length(item), 100);
    EXPECT_EQ(presenter.lengthCount(), 0);
    presenter.draw({eightyEight}, false);
    EXPECT_EQ(presenter.layout().width, 96);
    // 96 is 4 pt under, which is enough to shrink the item to the layout width.
    EXPECT_EQ(host.length(item), 96);
    EXPECT_EQ(presenter.lengthCount(), 1);
}

TEST_F(CombinedItemPresenterTest, AnEmptyEntryHasNoLayersAndNoLength) {
    presenter.draw(pair(), false);
    // Drawing an empty list after a populated draw renders nothing and returns 0.
    EXPECT_EQ(presenter.draw({}, false), 0);
    EXPECT_EQ(host.layerCount(item), 0u);
    EXPECT_EQ(host.length(item), 0);
    EXPECT_EQ(host.item(item)->accessibilityLabel, "Varnel, 0 modules");
    // With no zones, even x 0 resolves to no module.
    EXPECT_EQ(presenter.module(0), std::nullopt);
}

TEST_F(CombinedItemPresenterTest, AccessibilityPressReachesTheZonesModuleWhileThePresenterLives) {
    const auto other = host.createItem();
    // A presenter of its own on a second item, held by unique_ptr so the test can destroy it while
    // a copied press action survives.
    auto combined = std::make_unique<CombinedItemPresenter>(host, other, renderer, main);
    std::vector<ModuleKind> pressed;
    combined->onAccessibilityPress = [&](ModuleKind kind) { pressed.push_back(kind); };
    auto snapshots = pair();
    snapshots[0].label = "CPU 10%";
    snapshots[1].label = "Memory 20%";
    combined->draw(snapshots, false);
    EXPECT_EQ(host.item(other)->accessibilityChildren[0].label, "CPU 10%");
    // Pressing child 1 reports the module in zone 1, memory.
    EXPECT_TRUE(host.pressAccessibilityChild(other, 1));
    EXPECT_EQ(pressed, std::vector<ModuleKind>{ModuleKind::memory});

    // New figures of one module update its element in place; the other keeps its text.
    snapshots[1] = pair(10, 21)[1];
    snapshots[1].label = "Memory 21%";
    combined->draw(snapshots, false);
    EXPECT_EQ(host.item(other)->accessibilityChildren[1].label, "Memory 21%");
    EXPECT_EQ(host.item(other)->accessibilityChildren[0].label, "CPU 10%");

    const auto press = host.item(other)->accessibilityChildren[0].press;
    combined.reset();
    press();  // the presenter is gone: nothing happens
    EXPECT_EQ(pressed.size(), 1u);
}

TEST_F(CombinedItemPresenterTest, SensorsZoneIsNamedWithTheModulesTitle) {
    presenter.draw({shot(ModuleKind::sensors, {ring(1)}, "52°")}, false);
    // Sensors zones get the module title and a colon before the label.
    EXPECT_EQ(host.item(item)->accessibilityChildren[0].label, title(ModuleKind::sensors) + ": 52°");
}

TEST(CombinedBarPreview, PreviewOnAOneTimesDisplayDrawsAtScaleTwo) {
    StatusItemFixture f;
    f.model->parts[ModuleKind::cpu] = {ring(5)};
    f.model->parts[ModuleKind::memory] = {level(5)};
    f.model->labels[ModuleKind::cpu] = "5%";
    const CombinedBarPreview preview{{{ModuleKind::cpu, {}}, {ModuleKind::memory, {}}}};
    // The last argument is the display scale, 1.0; the model is still asked for scale 2 for each
    // module, with exact precision lent.
    const auto picture = preview.picture(*f.model, f.renderer, false, 1.0);
    EXPECT_EQ(f.model->scales, (std::vector<int>{2, 2}));
    EXPECT_EQ(f.model->lentPrecisions, (std::vector<BarPrecision>{BarPrecision::exact, BarPrecision::exact}));
    ASSERT_EQ(picture.images.size(), 2u);
    // The ring is 16 pt, so 32 pixels at scale 2.
    EXPECT_EQ(picture.images[0].bitmap.width(), 32);
    EXPECT_TRUE(picture.images[0].isTemplate);
    // Images of 16 and 24 pt with padding: 4 + 16 + 16 + 24 + 4 = 64.
    EXPECT_EQ(picture.layout.width, 16 + 24 + 24);
    // Only the start is compared: the title followed by ": 5%" adds 4 characters to the title's
    // length.
    EXPECT_EQ(picture.accessibilityLabel.substr(0, title(ModuleKind::cpu).size() + 4),
              title(ModuleKind::cpu) + ": 5%");
}

}  // namespace combined_item_presenter_tests
}  // namespace varnel
