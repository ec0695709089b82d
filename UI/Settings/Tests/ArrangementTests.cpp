// The Menu Bar page's arrangement without widgets: the drag session and its plain-text fallback, the
// chips' wrapping rows, the strip's marks and drops built from measured frames, the tray, the turn-on
// confirmation, and the page's sections as the preferences change.
#include <gtest/gtest.h>

#include "Foundation/ManualExecutor.h"
#include "Foundation/Observation.h"
#include "Foundation/TextCatalog.h"
#include "UI/MenuBar/BarFootprint.h"
#include "UI/MenuBar/Tests/Support/RecordingRenderer.h"
#include "UI/Settings/ArrangeDragSession.h"
#include "UI/Settings/BarArrangeModel.h"
#include "UI/Settings/FlowRows.h"
#include "UI/Settings/ModulesPaneModel.h"
#include "UI/Settings/Tests/Support/ArrangedModules.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace arrangement_tests {

using K = ModuleKind;
using testing::arrange;
using testing::visibleKinds;

/// How many times an observation of `read` is told of a change.
struct ChangeCounter {
    // The rearming observation keeps watching after each notice, so `count` can rise past 1, as
    // several tests below rely on.
    explicit ChangeCounter(std::function<void()> read)
        : observation(Observation::rearming(std::move(read), [this] { ++count; })) {}
    int count = 0;
    // Declared after `count`, so `count` is already 0 before the observation exists and can
    // report.
    Observation observation;
};

// `strip` holds references to the three members above it. They are declared first, so they are
// built before it and destroyed after it.
struct Strip {
    DashboardModel model;
    ArrangeDragSession session;
    Observed<std::optional<PendingTurnOn>> pending;
    BarArrangeModel strip{model, session, pending};
};

// A reset that clears the module counts as one change, even though it clears the sensor too.
TEST(ArrangeDragSession, WritesAnnounceOnlyChangesAndResetClearsModuleThenSensor) {
    ArrangeDragSession session;
    ChangeCounter changes([&] {
        (void)session.module();
        (void)session.sensor();
    });
    session.reset();
    EXPECT_EQ(changes.count, 0);  // idle: nothing to tell
    session.startModule(K::network);
    EXPECT_EQ(changes.count, 1);
    session.setModule(K::network);
    EXPECT_EQ(changes.count, 1);  // equal write, silent
    session.reset();
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(session.module(), std::nullopt);
    EXPECT_EQ(session.sensor(), std::nullopt);
}

// Each near miss is rejected: a trailing newline, a leading space, another identifier, an empty
// string and a failed load (nullopt). Even a match is only posted, never run during the call.
TEST(ArrangeDragSession, OnlyTheExactIdentifierRunsTheActionAndOnlyOnTheMainExecutor) {
    struct Case {
        std::optional<std::string> loaded;
        bool runs;
    };
    const std::string identifier(arrangeDragType);
    for (const Case& c : std::vector<Case>{{identifier, true},
                                           {identifier + "\n", false},
                                           {" " + identifier, false},
                                           {"com.ostrand.VarnelZuvuz", false},
                                           {std::string(), false},
                                           {std::nullopt, false}}) {
        // ManualExecutor runs posted work only in `runUntilIdle`, which is how the test tells a
        // deferred run from an inline one.
        ManualExecutor main;
        int runs = 0;
        runIfArrangeText(c.loaded, main, [&] { ++runs; });
        EXPECT_EQ(runs, 0) << "never inline";
        main.runUntilIdle();
        EXPECT_EQ(runs, c.runs ? 1 : 0) << c.loaded.value_or("<failed load>");
    }
}

TEST(FlowRows, WrapsKeepsTooWideItemsWholeAndCentresEachRow) {
    const FlowRows flow{6};
    // Too wide: alone on its row, not narrowed.
    const std::vector<Size> wide{{40, 20}, {300, 20}, {40, 20}};
    EXPECT_EQ(flow.rows(wide, 200), (std::vector<std::vector<std::size_t>>{{0}, {1}, {2}}));
    // Three rows of 20 with two gaps of 6 make 72. The width reported is the 200 offered, not the
    // 300-wide item.
    EXPECT_EQ(flow.size(wide, 200), (Size{200, 72}));
    // With no width limit everything fits one row: 40+6+300+6+40 = 392.
    EXPECT_EQ(flow.size(wide, std::nullopt), (Size{392, 20}));
    // Mixed heights: each centred in its row, the next row `spacing` below the tallest.
    const std::vector<Size> mixed{{50, 10}, {50, 30}, {50, 20}};
    // The first two take 50+6+50 = 106 ≤ 110. Adding the third would reach 162, so it wraps.
    EXPECT_EQ(flow.rows(mixed, 110), (std::vector<std::vector<std::size_t>>{{0, 1}, {2}}));
    // Row 0 is as tall as its tallest item (30), so the 10-high item sits at 5+(30−10)/2 = 15 and
    // the next item starts at x 10+50+6 = 66. Row 1 starts at 5+30+6 = 41.
    EXPECT_EQ(flow.placements(mixed, Rect{10, 5, 110, 100}),
              (std::vector<Point>{{10, 15}, {66, 5}, {10, 41}}));
    // Exactly full: the running width counts the spacing after each item.
    EXPECT_EQ(flow.rows({{50, 10}, {50, 10}}, 106).size(), 1u);
    EXPECT_EQ(flow.rows({{50, 10}, {51, 10}}, 106).size(), 2u);
    // Empty.
    EXPECT_TRUE(flow.rows({}, 100).empty());
    EXPECT_EQ(flow.size({}, 100), (Size{0, 0}));
    EXPECT_EQ(flow.size({}, std::nullopt), (Size{0, 0}));
}

// Combined: cpu separate on the left, memory and network in the box, battery separate on the right.
//   cpu 8…48 | zone 64…88 | box 88…188 (memory 92…132, network 140…184) | zone 188…212 | battery 228…268
void measureCombined(Strip& s) {
    // Visible kinds, then the ones kept apart, then the mode. The frames below match the layout
    // described above this function.
    arrange(s.model, {K::cpu, K::memory, K::network, K::battery}, {K::cpu, K::battery}, BarMode::combined);
    s.strip.setFrames({{K::cpu, {8, 1, 40, 22}},
                       {K::memory, {92, 1, 40, 22}},
                       {K::network, {140, 1, 44, 22}},
                       {K::battery, {228, 1, 40, 22}}});
    s.strip.setBox(Rect{88, 2, 100, 20});
}

TEST(BarArrangeModel, MarksBesideAndInsideTheBox) {
    struct Case {
        K dragged;
        double x;
        double mark;
        bool inBox;
        BarDrop drop;
    };
    // Worked marks: the left zone 64…88 centres at 76; the right zone 188…212 centres at 200.
    // Inside the box the 4-point margin clamps 89 to 92 and 187 to 184. x 130 falls between
    // memory's end (132) and network's start (140), so the mark is at their middle, 136, and the
    // drop goes before network.
    for (const Case& c : std::vector<Case>{
             // Left of the box after every separate module there: the left zone's middle.
             {K::battery, 60, 76, false, {K::memory, true}},
             // Right of the box before the first separate module there: the right zone's middle.
             {K::cpu, 200, 200, false, {K::battery, true}},
             // Right of every separate module: after the last one.
             {K::cpu, 300, 276, false, {std::nullopt, true}},
             // Inside, near the edges: never closer than 4 points to them.
             {K::cpu, 89, 92, true, {K::memory, false}},
             {K::cpu, 187, 184, true, {std::nullopt, false}},
             {K::battery, 130, 136, true, {K::network, false}},
         }) {
        Strip s;
        measureCombined(s);
        s.session.startModule(c.dragged);
        s.strip.updateMark(c.x, false);
        EXPECT_EQ(s.strip.drag().mark, c.mark) << c.x;
        EXPECT_EQ(s.strip.drag().markInBox, c.inBox) << c.x;
        // The resolver works out the drop for the same x on its own, apart from the mark just
        // stored.
        EXPECT_EQ(s.strip.makeResolver().resolve(c.dragged, c.x).drop, c.drop) << c.x;
    }
}

TEST(BarArrangeModel, AnEmptyBoxStandsAtTheEndAndTakesDropsInItsMiddle) {
    Strip s;
    // Both modules apart leaves the box empty, so it stands last as slot 2.
    arrange(s.model, {K::cpu, K::memory}, {K::cpu, K::memory}, BarMode::combined);
    const auto slots = s.strip.slots();
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[0].shows, BarArrangeSlot::Shows::cell);
    EXPECT_EQ(slots[2].shows, BarArrangeSlot::Shows::box);
    s.strip.setFrames({{K::cpu, {8, 1, 40, 22}}, {K::memory, {64, 1, 40, 22}}});
    s.strip.setBox(Rect{144, 2, 60, 20});
    s.session.startModule(K::cpu);
    s.strip.updateMark(150, false);
    // The empty box 144…204 takes the mark at its middle: 144 + 60/2 = 174.
    EXPECT_EQ(s.strip.drag().mark, 174);
    EXPECT_TRUE(s.strip.drag().markInBox);
    s.strip.drop(150);
    // Dropping into the box makes cpu combined. Mark and session are then both cleared.
    EXPECT_FALSE(s.model.preferences.settings(K::cpu).isApart);
    EXPECT_EQ(s.strip.drag().mark, std::nullopt);
    EXPECT_EQ(s.session.module(), std::nullopt);
}

TEST(BarArrangeModel, SlotsShowTheBoxOnceAndOthersOnlyBetweenItems) {
    Strip s;
    arrange(s.model, {K::cpu, K::memory, K::network}, {K::cpu}, BarMode::combined);
    // One combined module: the box stands in its place.
    arrange(s.model, {K::cpu, K::memory, K::network}, {K::cpu, K::network}, BarMode::combined);
    // Only memory is combined, so the box takes memory's place between the two separate cells.
    auto slots = s.strip.slots();
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[1].shows, BarArrangeSlot::Shows::box);
    EXPECT_EQ(s.strip.boxModules(), std::vector<K>{K::memory});
    // Per module: cells only, with the others' mark where the real bar has other items.
    arrange(s.model, {K::cpu, K::memory, K::network});
    // With this on-screen bar, the strip puts an `others` slot right after cpu, which the checks
    // below expect at slot 1.
    s.model.showBarOnScreen(
        BarOnScreen({BarOnScreen::Item::module(K::cpu), BarOnScreen::Item::module(K::memory),
                     BarOnScreen::Item::module(K::network)},
                    {0}));
    slots = s.strip.slots();
    ASSERT_EQ(slots.size(), 4u);
    EXPECT_EQ(slots[0].kind, K::cpu);
    EXPECT_EQ(slots[1].shows, BarArrangeSlot::Shows::others);
    EXPECT_EQ(slots[2].kind, K::memory);
    EXPECT_EQ(slots[3].kind, K::network);
}

TEST(BarArrangeModel, DropsPlaceAtOnceOrAskForSensorsAndWeather) {
    // Per module: cpu 8…48, memory 64…104, network 120…164.
    const auto measure = [](Strip& s) {
        s.strip.setFrames(
            {{K::cpu, {8, 1, 40, 22}}, {K::memory, {64, 1, 40, 22}}, {K::network, {120, 1, 44, 22}}});
    };
    {  // A cell between two others.
        Strip s;
        arrange(s.model, {K::cpu, K::memory, K::network});
        measure(s);
        s.session.startModule(K::network);
        // x 60 lies between cpu's end (48) and memory's start (64), so network lands before
        // memory.
        s.strip.drop(60);
        EXPECT_EQ(visibleKinds(s.model), (std::vector<K>{K::cpu, K::network, K::memory}));
        EXPECT_EQ(s.pending.peek(), std::nullopt);
    }
    {  // cpu from the tray: on at once where it was dropped.
        Strip s;
        arrange(s.model, {K::memory, K::network});
        s.strip.setFrames({{K::memory, {8, 1, 40, 22}}, {K::network, {64, 1, 44, 22}}});
        s.session.startModule(K::cpu);
        // x 50 lies between memory (8…48) and network (64…108), so cpu turns on between them.
        s.strip.drop(50);
        EXPECT_EQ(visibleKinds(s.model), (std::vector<K>{K::memory, K::cpu, K::network}));
    }
    // A drop of a module that is off records the target (before memory, not in the box) as pending
    // and leaves the modules as they were. The session is reset even so.
    for (K kind : {K::weather, K::sensors}) {  // Off: asks first, changes nothing yet.
        Strip s;
        arrange(s.model, {K::cpu, K::memory, K::network});
        measure(s);
        const auto before = s.model.preferences.modules();
        s.session.startModule(kind);
        s.strip.drop(60);
        EXPECT_EQ(s.model.preferences.modules(), before);
        EXPECT_EQ(s.pending.peek(), (PendingTurnOn{kind, {K::memory, false}}));
        EXPECT_EQ(s.session.module(), std::nullopt);
    }
    {  // Sensors already on moves without asking.
        Strip s;
        arrange(s.model, {K::cpu, K::memory, K::sensors});
        s.strip.setFrames(
            {{K::cpu, {8, 1, 40, 22}}, {K::memory, {64, 1, 40, 22}}, {K::sensors, {120, 1, 44, 22}}});
        s.session.startModule(K::sensors);
        // x 0 is left of cpu's frame, so sensors moves to the front.
        s.strip.drop(0);
        EXPECT_EQ(visibleKinds(s.model), (std::vector<K>{K::sensors, K::cpu, K::memory}));
        EXPECT_EQ(s.pending.peek(), std::nullopt);
    }
    {  // Nothing in the session: nothing placed, the mark cleared.
        Strip s;
        arrange(s.model, {K::cpu, K::memory, K::network});
        measure(s);
        const auto before = s.model.preferences.modules();
        // With an empty session the drop places nothing but still clears whatever mark is stored.
        s.strip.updateMark(60, false);
        s.strip.drop(60);
        EXPECT_EQ(s.model.preferences.modules(), before);
        EXPECT_EQ(s.strip.drag().mark, std::nullopt);
    }
}

TEST(BarArrangeModel, DraggingOutOfTheBoxMakesTheModuleSeparate) {
    Strip s;
    measureCombined(s);
    s.session.startModule(K::network);
    // x 220 is past the right zone (188…212) but before battery (228), so network becomes separate
    // just before battery.
    s.strip.drop(220);  // right of the box, before battery
    EXPECT_TRUE(s.model.preferences.settings(K::network).isApart);
    EXPECT_EQ(visibleKinds(s.model), (std::vector<K>{K::cpu, K::memory, K::network, K::battery}));
    EXPECT_EQ(s.strip.boxModules(), std::vector<K>{K::memory});
}

TEST(BarArrangeModel, HoveringWithoutMovingTheMarkWritesNothing) {
    Strip s;
    measureCombined(s);
    ChangeCounter changes([&] { (void)s.strip.drag(); });
    s.session.startModule(K::cpu);
    // The first mark is one write. The x values after it all resolve to the same spot (the right
    // zone's 200), so they write nothing.
    s.strip.updateMark(200, false);
    EXPECT_EQ(changes.count, 1);
    for (double x : {200.0, 201.0, 205.0, 210.0})
        s.strip.updateMark(x, false);  // all before battery
    EXPECT_EQ(changes.count, 1);
    // The frames and box read back from `drag()` equal those stored, so storing them again is
    // silent.
    s.strip.setFrames(s.strip.drag().frames);  // equal frames are not stored again
    s.strip.setBox(s.strip.drag().box);
    EXPECT_EQ(changes.count, 1);
    // The first exit clears the mark, which is the second change; the second exit finds nothing to
    // clear.
    s.strip.updateMark(0, true);
    s.strip.updateMark(0, true);
    EXPECT_EQ(changes.count, 2);
}

TEST(BarArrangeModel, TheLastVisibleModuleStaysAndTheMenusFollowTheMode) {
    Strip s;
    arrange(s.model, {K::cpu});
    const auto menu = s.strip.cellMenu(K::cpu);
    ASSERT_EQ(menu.size(), 4u);  // Move Left, Move Right, divider, Remove
    // A lone module can move neither way, and Remove is disabled too.
    EXPECT_FALSE(menu[0].isEnabled);
    EXPECT_FALSE(menu[1].isEnabled);
    EXPECT_EQ(menu.back().title, "Remove from Panel");
    EXPECT_FALSE(menu.back().isEnabled);
    s.session.startModule(K::cpu);
    // Removing the last visible module is refused, but the session is still reset.
    s.strip.removeDragged();
    EXPECT_TRUE(s.model.preferences.settings(K::cpu).isEnabled);
    EXPECT_EQ(s.session.module(), std::nullopt);

    // `measureCombined` rearranges the same fixture, so the menus below see the combined layout.
    measureCombined(s);
    auto titles = [&](K kind) {
        std::vector<std::string> out;
        for (const auto& entry : s.strip.cellMenu(kind))
            out.push_back(entry.title);
        return out;
    };
    // The entry after the two moves switches the module's group: separate cpu offers the box,
    // combined memory offers Separate.
    EXPECT_EQ(titles(K::cpu)[2], "Move to Combined Item");
    EXPECT_EQ(titles(K::memory)[2], "Move to \u201CSeparate\u201D");
    EXPECT_EQ(s.strip.cellValue(K::cpu), "Separate, left of the combined item");
    s.strip.perform(K::cpu, ArrangeMenuEntry::Action::toCombined);
    EXPECT_FALSE(s.model.preferences.settings(K::cpu).isApart);
    s.strip.perform(K::battery, ArrangeMenuEntry::Action::remove);
    EXPECT_FALSE(s.model.preferences.settings(K::battery).isEnabled);
}

TEST(BarArrangeModel, TrayAddsAtTheEndOfTheGroupOrAsks) {
    Strip s;
    // An empty apart list puts every visible module in the box.
    arrange(s.model, {K::cpu, K::memory}, {}, BarMode::combined);
    s.strip.add(K::disks);
    EXPECT_EQ(s.strip.boxModules(), (std::vector<K>{K::cpu, K::memory, K::disks}));
    s.strip.add(K::weather);
    // Weather is off and needs confirming, so it only becomes pending with no target: {nullopt,
    // false}.
    EXPECT_EQ(s.pending.peek(), (PendingTurnOn{K::weather, {std::nullopt, false}}));
    EXPECT_FALSE(s.model.preferences.settings(K::weather).isEnabled);
}

TEST(PendingTurnOn, NotesJoinSentencesByLanguage) {
    // The sentences as the catalog shows them here (the Linux English where the text names the Mac).
    const std::string first =
        tr("The Mac\u2019s temperatures, fans, and power.", "The Mac\u2019s temperatures, fans, and power.");
    const std::string second =
        tr("Uses private Apple interfaces; if a macOS version changes them, the module turns itself off.",
           "Uses private Apple interfaces; if a macOS version changes them, the module turns itself off.");
    EXPECT_EQ(PendingTurnOn::note(K::sensors, AppLanguage::english), first + " " + second);
    // English joins the two sentences with a space; Chinese joins them with none.
    EXPECT_EQ(PendingTurnOn::note(K::sensors, AppLanguage::chinese), first + second);
    EXPECT_NE(PendingTurnOn::note(K::weather).find("1\u202Fkm (11\u202Fkm"), std::string::npos);
    EXPECT_EQ(PendingTurnOn::note(K::weather).find("Mac"), std::string::npos) << "the Linux English is shown";
    EXPECT_EQ((PendingTurnOn{K::sensors, {}}).title(), "Turn on Sensors?");
}

struct Page {
    // Members are declared in the order they depend on: `preview` is copied from `model`, and
    // `pane` takes both along with the renderer.
    Page() { model.battery.setIsPresent(true); }
    testing::RecordingRenderer renderer;
    DashboardModel model;
    std::unique_ptr<DashboardModel> preview = model.barPreviewCopy();
    ModulesPaneModel pane{model, *preview, renderer.renderer};
};

TEST(ModulesPaneModel, PerModuleShowsFourSectionsAndOneList) {
    Page p;
    arrange(p.model, {K::cpu, K::memory, K::network, K::battery});
    // Per module there is one untitled group holding every kind. There is no notch section and no
    // combined hint.
    const ModulesPaneContent c = p.pane.content();
    EXPECT_FALSE(c.showsNotchSection);
    EXPECT_FALSE(c.showsNotchRow);
    EXPECT_EQ(c.combinedHint, std::nullopt);
    ASSERT_EQ(c.groups.size(), 1u);
    EXPECT_EQ(c.groups[0].title, std::nullopt);
    EXPECT_EQ(c.groups[0].menuTitle, std::nullopt);
    EXPECT_EQ(c.groups[0].kinds.size(), allModuleKinds.size());
    EXPECT_EQ(c.mode.titles(), (std::vector<std::string>{"One per module", "Combined"}));
    EXPECT_TRUE(c.footprint.has_value());
}

// A desktop panel keeps its own order of status items (Xfce's tray keeps its known items through
// restarts): no text of the page says the list's order is the panel's.
TEST(ModulesPaneModel, NoTextClaimsTheListsOrderIsThePanels) {
    Page p;
    arrange(p.model, {K::cpu, K::memory, K::network});
    const ModulesPaneContent c = p.pane.content();
    // Both the instruction and the lists footer are checked, with the panel and the menu-bar
    // wording.
    for (const std::string& text : {c.instruction, c.listsFooter}) {
        EXPECT_EQ(text.find("leftmost in the panel"), std::string::npos) << text;
        EXPECT_EQ(text.find("leftmost in the menu bar"), std::string::npos) << text;
    }
    EXPECT_NE(c.listsFooter.find("a desktop panel decides the order itself"), std::string::npos)
        << c.listsFooter;
}

TEST(ModulesPaneModel, CombinedHintsFollowTheCountOfCombinedModules) {
    struct Case {
        std::vector<K> apart;
        std::optional<std::string> hint;
    };
    // The hint's arguments follow the cases: the combined count, then the separate count. Two or
    // more combined (only cpu apart) gives no hint. The notch section shows when at most one
    // module is apart.
    for (const Case& c : std::vector<Case>{
             {{K::cpu, K::memory, K::network}, BarFootprint::combinedItemHint(0, 3)},
             {{K::cpu, K::memory}, BarFootprint::combinedItemHint(1, 2)},
             {{K::cpu}, std::nullopt},
         }) {
        Page p;
        arrange(p.model, {K::cpu, K::memory, K::network}, c.apart, BarMode::combined);
        EXPECT_EQ(p.pane.content().combinedHint, c.hint) << c.apart.size();
        EXPECT_EQ(p.pane.content().showsNotchSection, c.apart.size() <= 1);
    }
    Page p;
    arrange(p.model, {K::cpu}, {}, BarMode::combined);
    // A single module, all combined, gets the hint that asks for another module.
    EXPECT_NE(p.pane.content().combinedHint->find("Turn on another module"), std::string::npos);
}

TEST(ModulesPaneModel, NotchChoiceKeepsOneAndShowsTheNotchRow) {
    Page p;
    arrange(p.model, {K::cpu, K::memory}, {}, BarMode::combined);
    auto c = p.pane.content();
    ASSERT_EQ(c.notchRows.size(), 2u);
    // With two combined modules both are in the notch choice, and either can be turned off.
    EXPECT_TRUE(c.notchRows[0].isOn && c.notchRows[1].isOn);
    EXPECT_TRUE(c.notchRows[0].isEnabled && c.notchRows[1].isEnabled);
    EXPECT_FALSE(c.showsNotchRow);
    p.pane.setNotchModule(K::cpu, false);
    c = p.pane.content();
    EXPECT_FALSE(c.notchRows[0].isOn);
    EXPECT_TRUE(c.notchRows[1].isOn);
    // Once only memory is left on, it can't be turned off, and the notch row appears.
    EXPECT_FALSE(c.notchRows[1].isEnabled);
    EXPECT_TRUE(c.showsNotchRow);
    p.pane.setNotchModule(K::memory, false);  // the last one stays
    EXPECT_TRUE(p.pane.content().notchRows[1].isOn);

    Page three;
    arrange(three.model, {K::cpu, K::memory, K::network}, {}, BarMode::combined);
    c = three.pane.content();
    EXPECT_EQ((std::vector<bool>{c.notchRows[0].isOn, c.notchRows[1].isOn, c.notchRows[2].isOn}),
              (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(c.showsNotchRow);
}

TEST(ModulesPaneModel, WithoutANotchedScreenNothingSpeaksOfTheNotch) {
    Page p;
    arrange(p.model, {K::cpu, K::memory, K::network}, {}, BarMode::combined);
    p.model.setScreensMayHaveNotch(false);
    const ModulesPaneContent c = p.pane.content();
    EXPECT_FALSE(c.showsNotchSection);
    EXPECT_FALSE(c.showsNotchRow);
    EXPECT_EQ(c.footprint, std::nullopt);
    EXPECT_EQ(c.footprintWarning, std::nullopt);
    // The choice made for a notched screen is kept for when one is there again.
    p.model.setScreensMayHaveNotch(true);
    EXPECT_TRUE(p.pane.content().showsNotchSection);
    EXPECT_TRUE(p.pane.content().showsNotchRow);
}

TEST(ModulesPaneModel, ItemsKeptFromAPanelThatShowsThemTooSmallAreExplained) {
    Page p;
    arrange(p.model, {K::cpu, K::memory});
    EXPECT_EQ(p.pane.content().panelNote, std::nullopt);
    // Turned on with no remedy set, the note still explains the strip.
    p.model.setItemsKeptFromPanel(true);
    const std::optional<std::string> note = p.pane.content().panelNote;
    ASSERT_TRUE(note.has_value());
    EXPECT_NE(note->find("own strip"), std::string::npos) << *note;
    // Where the panel tells its settings, the note names the one that brings the items back.
    using S = TrayPicture::TrayRemedy::Setting;
    for (const auto& [remedy, named] :
         {std::pair{TrayPicture::TrayRemedy{S::rowSize, 20},
                    "Row size at least 20 px (the panel\u2019s "
                    "preferences, Display)"},
          // Xfce keeps the panel's icon size on the preferences' Appearance tab.
          std::pair{TrayPicture::TrayRemedy{S::panelIconSize, 16},
                    "Icon size at least 16 px (the panel\u2019s preferences, Appearance)"},
          std::pair{TrayPicture::TrayRemedy{S::trayIconSize, 16},
                    "Status Tray a fixed icon size of at least 16 px"}}) {
        // Setting the remedy while the flag is off, then turning it back on, makes the note pick
        // the remedy up. The "%1" check proves the placeholder was filled.
        p.model.setItemsKeptFromPanel(false);
        p.model.setPanelRemedy(remedy);
        p.model.setItemsKeptFromPanel(true);
        const std::optional<std::string> told = p.pane.content().panelNote;
        ASSERT_TRUE(told.has_value());
        EXPECT_NE(told->find(named), std::string::npos) << *told;
        EXPECT_EQ(told->find("%1"), std::string::npos) << *told;
    }
    p.model.setItemsKeptFromPanel(false);
    EXPECT_EQ(p.pane.content().panelNote, std::nullopt);
}

TEST(ModulesPaneModel, ListsMoveWithinTheirGroupAndEmptyGroupsSayNone) {
    Page p;
    // Stored: memory(apart), cpu, network, battery(apart), disks, sensors, weather.
    arrange(p.model, {K::memory, K::cpu, K::network, K::battery}, {K::memory, K::battery}, BarMode::combined);
    auto c = p.pane.content();
    ASSERT_EQ(c.groups.size(), 2u);
    EXPECT_EQ(c.groups[1].kinds, (std::vector<K>{K::memory, K::battery}));
    // The last separate entry to the top of its group: combined entries keep their places.
    p.pane.moveInList(true, {1}, 0);
    std::vector<K> stored;
    for (const auto& s : p.model.preferences.modules())
        stored.push_back(s.kind);
    EXPECT_EQ(stored,
              (std::vector<K>{K::battery, K::cpu, K::network, K::memory, K::disks, K::sensors, K::weather}));
    // The single list moves over the whole stored list.
    p.model.preferences.setBarMode(BarMode::perModule);
    // Over the whole list, battery at 0 moves in front of the item at old index 3 (memory): cpu,
    // network, battery, memory.
    p.pane.moveInList(std::nullopt, {0}, 3);
    stored.clear();
    for (const auto& s : p.model.preferences.modules())
        stored.push_back(s.kind);
    EXPECT_EQ(stored,
              (std::vector<K>{K::cpu, K::network, K::battery, K::memory, K::disks, K::sensors, K::weather}));

    Page none;
    arrange(none.model, {K::cpu}, {}, BarMode::combined);
    c = none.pane.content();
    EXPECT_EQ(c.groups[1].kinds.empty(), true);
    EXPECT_EQ(c.groups[1].emptyText, "None.");
    // Switching each of the seven kinds moves them all to the separate group, so the combined
    // group shows its empty text.
    none.pane.switchGroup(K::cpu);
    none.pane.switchGroup(K::memory);
    none.pane.switchGroup(K::network);
    none.pane.switchGroup(K::disks);
    none.pane.switchGroup(K::battery);
    none.pane.switchGroup(K::sensors);
    none.pane.switchGroup(K::weather);
    c = none.pane.content();
    EXPECT_TRUE(c.groups[0].kinds.empty());
    EXPECT_EQ(c.groups[0].emptyText, "None: all modules are separate.");
}

TEST(ModulesPaneModel, TheAlertTurnsOnOrCancelsAndAlwaysCloses) {
    Page p;
    arrange(p.model, {K::cpu, K::memory});
    // Adding a module that is off from the tray opens the alert through the pending turn-on.
    p.pane.arrangement().add(K::sensors);
    EXPECT_EQ(p.pane.alertTitle(), "Turn on Sensors?");
    EXPECT_EQ(p.pane.alertMessage(), PendingTurnOn::note(K::sensors));
    p.pane.dismissAlert();  // Cancel
    EXPECT_EQ(p.pane.pending(), std::nullopt);
    // Dismissing clears pending, and the title reads empty once nothing is pending.
    EXPECT_EQ(p.pane.alertTitle(), "");
    EXPECT_FALSE(p.model.preferences.settings(K::sensors).isEnabled);

    p.pane.session().startModule(K::sensors);
    p.pane.arrangement().setFrames({{K::cpu, {8, 1, 40, 22}}, {K::memory, {64, 1, 40, 22}}});
    // x 50 lies between cpu (8…48) and memory (64…104), so confirming turns sensors on between
    // them.
    p.pane.arrangement().drop(50);
    ASSERT_TRUE(p.pane.pending().has_value());
    p.pane.confirmTurnOn();  // Turn On
    EXPECT_EQ(p.pane.pending(), std::nullopt);
    EXPECT_EQ(visibleKinds(p.model), (std::vector<K>{K::cpu, K::sensors, K::memory}));
}

}  // namespace arrangement_tests
}  // namespace varnel
