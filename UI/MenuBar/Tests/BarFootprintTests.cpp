/*
 * Tests the texts BarFootprint writes: the footprint summary and the camera-cutout advice for
 * given widths, the rounding of point figures, and the hints about an almost empty combined item.
 * It also tests the item widths BarFootprint measures through a recording renderer. Expected texts
 * are built from shared sentences, so each case states only its figures and which advice applies.
 */
#include "UI/MenuBar/BarFootprint.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>
#include "Support/RecordingRenderer.h"
#include "UI/MenuBar/CombinedLayout.h"
#include "UI/MenuBar/MenuBarSnapshot.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace bar_footprint_tests {

// This is the opening sentence of the combined advice and the per-module advice; the
// external-display advice does not start with it.
const std::string notchSentence =
    "On a screen with a camera cutout, there may be no room beside the camera for the panel\u2019s items, "
    "and the "
    "panel may hide the ones that don\u2019t fit.";
const std::string combinedAdvice =
    notchSentence +
    " Check fewer modules in \u201COn screens with a camera cutout,\u201D move the "
    "\u201CSeparate\u201D ones into the combined item, or use narrower styles.";
const std::string perModuleAdvice =
    notchSentence +
    " With \u201CCombined\u201D you can choose what shows on screens with a camera cutout; "
    "you can also use narrower styles.";
const std::string externalAdvice =
    "With another display connected, the panel on the screen with the camera cutout shows the whole combined "
    "item, and there "
    "may "
    "be no room for it beside the camera. If that happens, remove modules from the combined item or use "
    "narrower "
    "styles.";

// Builds the summary with a single figure, used whenever a case expects only one width in the
// text.
std::string oneFigure(const std::string& points) {
    return "Varnel takes up " + points + "\u202Fpt of the panel.";
}
std::string twoFigures(const std::string& normal, const std::string& notch) {
    return "Varnel takes up " + normal + "\u202Fpt of the panel; on screens with a camera cutout, " + notch +
           "\u202Fpt.";
}

TEST(BarFootprint, SummaryAndAdviceByFootprint) {
    using Texts = BarFootprint::Texts;
    struct Case {
        const char* name;
        BarMode mode;
        double normal;
        double notch;
        Texts expected;
    };
    // `normal` and `notch` are widths in points; 132 is 16 pt for each of two items added to
    // pictures 40 and 60 wide. Equal widths of 280 or less give one figure and no advice. The
    // notch figure is added only when it is the smaller one (290 or 250 against 300). A notch
    // width of 281 brings the combined advice even when the normal width is only 200. In combined
    // mode, 300 with a notch width of 250 gets the external-display advice.
    const std::vector<Case> cases{
        {"two items 40 and 60",
         BarMode::perModule,
         16 * 2 + 100,
         16 * 2 + 100,
         {oneFigure("132"), std::nullopt}},
        {"external display", BarMode::combined, 300, 250, {twoFigures("300", "250"), externalAdvice}},
        {"notch, per module", BarMode::perModule, 300, 290, {twoFigures("300", "290"), perModuleAdvice}},
        {"notch, combined", BarMode::combined, 300, 290, {twoFigures("300", "290"), combinedAdvice}},
        {"exactly 280", BarMode::combined, 280, 280, {oneFigure("280"), std::nullopt}},
        {"notch wider than normal", BarMode::combined, 200, 281, {oneFigure("200"), combinedAdvice}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarFootprint::footprintTexts(c.mode, c.normal, c.notch), c.expected) << c.name;
}

// A half rounds up (131.5 gives 132), 131.4 rounds down, and a NaN width prints an em dash instead
// of a number.
TEST(BarFootprint, PointsTextRoundsHalvesAwayFromZero) {
    EXPECT_EQ(BarFootprint::pointsText(131.5), "132\u202Fpt");
    EXPECT_EQ(BarFootprint::pointsText(131.4), "131\u202Fpt");
    EXPECT_EQ(BarFootprint::pointsText(12345.5), "12346\u202Fpt");  // plain digits, no grouping
    EXPECT_EQ(BarFootprint::pointsText(std::numeric_limits<double>::quiet_NaN()), "\u2014");
}

TEST(BarFootprint, CombinedItemHints) {
    const std::string one =
        "With only one module in the combined item, the panel looks the same as with one item per module.";
    const std::string none =
        "With no modules in the combined item, the panel looks the same as with one item per module.";
    // With 2 as the first argument there is no hint. With 1 or 0 the matching sentence gets a
    // suggestion, and with 0 (here 3 is the second argument) the suggestion points at the Separate
    // modules.
    EXPECT_EQ(BarFootprint::combinedItemHint(2, 0), std::nullopt);
    EXPECT_EQ(BarFootprint::combinedItemHint(1, 0), one + " Turn on another module to combine them.");
    EXPECT_EQ(
        BarFootprint::combinedItemHint(0, 3),
        none + " Move one of the \u201CSeparate\u201D ones into the combined item with its shortcut menu.");
}

class BarFootprintWidths : public ::testing::Test {
protected:
    testing::RecordingRenderer recording;
    DashboardModel model;
    DashboardModel data;
    // `footprint` is declared after `recording`, so the renderer exists when the footprint takes
    // it. Both the footprint and the helpers below measure with that same renderer, so widths can
    // be compared exactly.
    BarFootprint footprint{recording.renderer};

    // Builds the module's snapshot from `data` and its menu-bar settings, then measures its parts
    // without the update dot. The expected widths in the tests come from this helper.
    double moduleWidth(ModuleKind kind) {
        const MenuBarSnapshot snapshot =
            MenuBarSnapshot::make(kind, data, model.preferences.settings(kind).menuBar, 2);
        return recording.renderer.size(snapshot.parts, false).width;
    }
    // Enables exactly the kinds in `on` and disables every other entry, so an empty `on` turns
    // everything off.
    void show(BarMode mode, const std::vector<ModuleKind>& on) {
        model.preferences.setBarMode(mode);
        model.preferences.modifyModules([&](std::vector<ModuleSettings>& modules) {
            for (ModuleSettings& entry : modules)
                entry.isEnabled = std::find(on.begin(), on.end(), entry.kind) != on.end();
        });
    }
};

TEST_F(BarFootprintWidths, ModuleItemsAndTheCombinedItemsLayout) {
    const double sensors = moduleWidth(ModuleKind::sensors);
    const double weather = moduleWidth(ModuleKind::weather);
    ASSERT_GT(sensors, 0);
    const std::vector<double> widths = footprint.itemWidths(
        {BarItemSpec::module(ModuleKind::sensors),
         BarItemSpec::combined({ModuleKind::sensors, ModuleKind::weather}), BarItemSpec::combined({})},
        model.preferences, data);
    ASSERT_EQ(widths.size(), 3u);
    // A module's own item is exactly as wide as its picture.
    EXPECT_EQ(widths[0], sensors);
    // 4 pt margins at both ends and 16 pt between the pictures.
    EXPECT_EQ(widths[1],
              CombinedLayout({{ModuleKind::sensors, sensors}, {ModuleKind::weather, weather}}).width);
    // For example, pictures of 40 and 60 pt give 4 + 40 + 16 + 60 + 4 = 124.
    EXPECT_EQ(widths[1], 4 + sensors + 16 + weather + 4);
    // A combined item with no modules is 0 wide, without the margins.
    EXPECT_EQ(widths[2], 0);
}

TEST_F(BarFootprintWidths, NotchAdviceMeasuresTheWantedItems) {
    show(BarMode::perModule, {});
    // With nothing enabled, both the summary and the advice are empty.
    EXPECT_EQ(footprint.notchAdvice(model, data), BarFootprint::Texts{});

    show(BarMode::perModule, {ModuleKind::sensors});
    const double sensors = moduleWidth(ModuleKind::sensors);
    const BarFootprint::Texts texts = footprint.notchAdvice(model, data);
    // One item adds 16 pt to its picture, so a 40.3 pt picture would give 56.3, which the summary
    // shows rounded as 56.
    EXPECT_EQ(texts.summary, oneFigure(std::to_string(static_cast<long>(std::round(16 + sensors)))));
}

}  // namespace bar_footprint_tests
}  // namespace varnel
