// The Sensors page without widgets: the sub-bar editor's marks, drops, menus and accessibility values
// measured against chip frames, the "Available" area, and the page's content and edits as the
// preferences change.
#include <gtest/gtest.h>

#include <algorithm>

#include "Foundation/Observation.h"
#include "UI/MenuBar/BarFootprint.h"
#include "UI/MenuBar/Tests/Support/RecordingRenderer.h"
#include "UI/Settings/SensorsSettingsPaneModel.h"
#include "UI/Settings/SensorsSubBarModel.h"
#include "UI/Settings/Tests/Support/ArrangedModules.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace sensors_page_tests {

using S = SensorsBarItem;
using K = ModuleKind;
using testing::arrange;

// A local counter that increments each time something read in `read` changes; the rearming
// observation re-registers after each change, so later changes are counted too.
struct ChangeCounter {
    explicit ChangeCounter(std::function<void()> read)
        : observation(Observation::rearming(std::move(read), [this] { ++count; })) {}
    int count = 0;
    Observation observation;
};

/// A sub-bar of `items` whose chips are 60 wide and 20 high, 6 apart, `perRow` to a row, rows 30 apart.
struct SubBar {
    // The chips are placed with perRow three, so the fifth chip (i = 4) sits at x 8 + 1·66 = 74
    // and y 8 + 1·30 = 38.
    explicit SubBar(std::vector<S> items, std::size_t perRow = 10,
                    SensorsBarLayout layout = SensorsBarLayout::single) {
        // The items are written into the preferences first, and the frames are then keyed by the
        // items as stored, not by the argument.
        SensorsPreferences sensors = model.preferences.sensors();
        sensors.bar.items = std::move(items);
        sensors.layout = layout;
        model.preferences.setSensors(sensors);
        std::map<S, Rect> frames;
        const auto& shown = model.preferences.sensors().bar.items;
        for (std::size_t i = 0; i < shown.size(); ++i)
            frames[shown[i]] = Rect{8 + static_cast<double>(i % perRow) * 66,
                                    8 + static_cast<double>(i / perRow) * 30, 60, 20};
        // The editor measures marks and drops only against these frames, never against a real
        // layout.
        editor.setFrames(frames);
    }
    std::vector<S> items() const { return model.preferences.sensors().bar.items; }

    DashboardModel model;
    ArrangeDragSession session;
    // The editor holds references to model and session, so it is declared after them and
    // initialised last.
    SensorsSubBarModel editor{model, session};
};

TEST(SensorsSubBar, DropsLandWhereTheMarkStood) {
    // Chips: cpu 8–68, gpu 74–134, fan 140–200 in the first row; battery 8–68 in the second (y 38–58).
    struct Case {
        const char* what;
        std::optional<S> dragged;
        Point at;
        std::vector<S> expected;
        Point mark;
    };
    // Each mark is 3 points outside a chip edge, or in the middle of a 6-point gap: 5 = 8 − 3, 71
    // is the middle of 68–74, and 203 = 200 + 3. Its y is the middle of the chosen row. At y 33
    // the two row middles (18 and 48) are each 15 away, and the tie goes to the first row.
    const std::vector<Case> cases{
        {"new sensor left of the first middle",
         S::cpuPower,
         {20, 18},
         {S::cpuPower, S::cpu, S::gpu, S::fan, S::battery},
         {5, 18}},
        {"new sensor between two chips",
         S::cpuPower,
         {80, 18},
         {S::cpu, S::cpuPower, S::gpu, S::fan, S::battery},
         {71, 18}},
        {"right of the row's last middle: before the next row's first",
         S::cpuPower,
         {190, 18},
         {S::cpu, S::gpu, S::fan, S::cpuPower, S::battery},
         {203, 18}},
        {"right of the final chip: the end",
         S::cpuPower,
         {60, 48},
         {S::cpu, S::gpu, S::fan, S::battery, S::cpuPower},
         {71, 48}},
        {"between the rows, nearer the second",
         S::cpuPower,
         {20, 34},
         {S::cpu, S::gpu, S::fan, S::cpuPower, S::battery},
         {5, 48}},
        {"between the rows at equal distance: the first",
         S::cpuPower,
         {20, 33},
         {S::cpuPower, S::cpu, S::gpu, S::fan, S::battery},
         {5, 18}},
        {"a chip of the sub-bar moved", S::fan, {20, 18}, {S::fan, S::cpu, S::gpu, S::battery}, {5, 18}},
        {"a dimmed chip dragged in moves its sensor",
         S::battery,
         {80, 18},
         {S::cpu, S::battery, S::gpu, S::fan},
         {71, 18}},
    };
    // Each case builds a fresh sub-bar with three chips to a row, so battery opens the second row.
    for (const Case& c : cases) {
        SubBar bar({S::cpu, S::gpu, S::fan, S::battery}, 3);
        // The drag is begun, the mark is placed at the pointer, and then the drop follows, which
        // is the order the editor expects; the drop must also clear the mark and the session's
        // sensor.
        bar.editor.beginSensorDrag(*c.dragged);
        bar.editor.updateMark(c.at, false);
        EXPECT_EQ(bar.editor.drag().mark, c.mark) << c.what;
        bar.editor.drop(c.at);
        EXPECT_EQ(bar.items(), c.expected) << c.what;
        EXPECT_EQ(bar.editor.drag().mark, std::nullopt) << c.what;
        EXPECT_EQ(bar.session.sensor(), std::nullopt) << c.what;
    }
}

TEST(SensorsSubBar, ADropThatChangesNothingWritesNothingUnlessTheGridBecomesSingle) {
    for (const SensorsBarLayout layout : {SensorsBarLayout::single, SensorsBarLayout::grid}) {
        // The test runs once for each layout, so the same no-op drops can be compared under single
        // and grid.
        SubBar bar({S::cpu, S::gpu, S::fan}, 10, layout);
        ChangeCounter writes([&] { (void)bar.model.preferences.sensors(); });
        bar.editor.beginSensorDrag(S::gpu);
        bar.editor.drop({100, 18});  // on itself, just after its own middle
        bar.editor.beginSensorDrag(S::gpu);
        bar.editor.drop({72, 18});  // between cpu and itself
        EXPECT_EQ(bar.items(), (std::vector<S>{S::cpu, S::gpu, S::fan}));
        // With the grid layout the drops make exactly one write, which switches the layout to
        // single; with the single layout, an unchanged order writes nothing.
        EXPECT_EQ(writes.count, layout == SensorsBarLayout::grid ? 1 : 0);
        EXPECT_EQ(bar.model.preferences.sensors().layout, SensorsBarLayout::single);
    }
}

TEST(SensorsSubBar, EmptyOrOnlyTheDraggedChipPutsTheMarkAtThePointer) {
    // With no other chip to measure against, the mark stands exactly at the pointer.
    SubBar empty({});
    empty.editor.beginSensorDrag(S::fanPercent);
    empty.editor.updateMark({33, 12}, false);
    EXPECT_EQ(empty.editor.drag().mark, (Point{33, 12}));
    empty.editor.drop({33, 12});
    EXPECT_EQ(empty.items(), std::vector<S>{S::fanPercent});

    // The same holds when the only chip is the dragged one, and dropping it back writes nothing.
    SubBar alone({S::cpu});
    ChangeCounter writes([&] { (void)alone.model.preferences.sensors(); });
    alone.editor.beginSensorDrag(S::cpu);
    alone.editor.updateMark({90, 30}, false);
    EXPECT_EQ(alone.editor.drag().mark, (Point{90, 30}));
    alone.editor.drop({90, 30});
    EXPECT_EQ(alone.items(), std::vector<S>{S::cpu});
    EXPECT_EQ(writes.count, 0);
}

TEST(SensorsSubBar, HoveringWithoutMovingTheMarkWritesNothingAndLeavingClearsIt) {
    SubBar bar({S::cpu, S::gpu, S::fan});
    bar.editor.beginSensorDrag(S::fan);
    // The counter watches the drag state, the preferences and the session together, so any stray
    // write in any of them would show up.
    ChangeCounter changes([&] {
        (void)bar.editor.drag();
        (void)bar.model.preferences.sensors();
        (void)bar.session.sensor();
    });
    // The first mark is the single change. The dragged chip is dimmed to draggedOpacity, while the
    // others stay fully opaque.
    bar.editor.updateMark({80, 18}, false);
    EXPECT_EQ(changes.count, 1);
    EXPECT_DOUBLE_EQ(bar.editor.cellOpacity(S::fan), SensorsSubBarModel::draggedOpacity);
    EXPECT_DOUBLE_EQ(bar.editor.cellOpacity(S::cpu), 1.0);
    // Every x here is between the cpu middle (38) and the gpu middle (104) in the first row, so
    // the mark stays at 71 and nothing is written.
    for (double x : {81.0, 90.0, 95.0, 100.0})
        bar.editor.updateMark({x, 18}, false);
    bar.editor.updateMark({90, 12}, false);
    EXPECT_EQ(changes.count, 1) << "the same mark is not written again";
    // Storing the frames the editor already holds does not count as a change.
    bar.editor.setFrames(bar.editor.drag().frames);
    EXPECT_EQ(changes.count, 1) << "equal frames are not stored again";
    // Passing true clears the mark and restores the dragged chip's opacity, which makes exactly
    // one more change.
    bar.editor.updateMark({90, 12}, true);
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(bar.editor.drag().mark, std::nullopt);
    EXPECT_DOUBLE_EQ(bar.editor.cellOpacity(S::fan), 1.0) << "dimmed only while over the sub-bar";
}

TEST(SensorsSubBar, BeginningADragHoldsTheSensorAndClearsTheModule) {
    SubBar bar({S::cpu});
    // A module drag already in progress must be cleared by starting a sensor drag, so the session
    // holds one kind of drag at a time.
    bar.session.startModule(K::memory);
    bar.editor.beginSensorDrag(S::gpu);
    EXPECT_EQ(bar.session.sensor(), S::gpu);
    EXPECT_EQ(bar.session.module(), std::nullopt);
    // After reset no sensor is held, so the drop that follows has nothing to place.
    bar.session.reset();
    bar.editor.drop({10, 10});  // no sensor dragged: the list stays
    EXPECT_EQ(bar.items(), std::vector<S>{S::cpu});
}

TEST(SensorsSubBar, MenusMovesAndRemovalsKeepAtLeastOneSensor) {
    using A = ArrangeMenuEntry::Action;
    struct Case {
        std::vector<S> items;
        S item;
        A action;
        std::vector<S> expected;
    };
    // Moving past either end is a no-op, moves at the ends swap neighbours, and removing the only
    // sensor leaves it in place.
    const std::vector<Case> cases{
        {{S::cpu, S::gpu, S::fan}, S::cpu, A::moveLeft, {S::cpu, S::gpu, S::fan}},
        {{S::cpu, S::gpu, S::fan}, S::fan, A::moveRight, {S::cpu, S::gpu, S::fan}},
        {{S::cpu, S::gpu, S::fan}, S::cpu, A::moveRight, {S::gpu, S::cpu, S::fan}},
        {{S::cpu, S::gpu, S::fan}, S::fan, A::moveLeft, {S::cpu, S::fan, S::gpu}},
        {{S::cpu, S::gpu, S::fan}, S::gpu, A::remove, {S::cpu, S::fan}},
        {{S::cpu}, S::cpu, A::remove, {S::cpu}},
    };
    for (const Case& c : cases) {
        SubBar bar(c.items);
        ChangeCounter writes([&] { (void)bar.model.preferences.sensors(); });
        const auto menu = bar.editor.cellMenu(c.item);
        // The menu has four entries: move left, move right, a divider, and remove.
        ASSERT_EQ(menu.size(), 4u);
        EXPECT_EQ(menu[0].title, "Move Left");
        EXPECT_TRUE(menu[0].isEnabled && menu[1].isEnabled) << "the moves stay enabled at the ends";
        EXPECT_EQ(menu[2].action, A::divider);
        EXPECT_EQ(menu[3].title, "Remove from Panel");
        // Remove is offered only while at least two sensors remain.
        EXPECT_EQ(menu[3].isEnabled, c.items.size() >= 2);
        bar.editor.perform(c.item, c.action);
        EXPECT_EQ(bar.items(), c.expected);
        // Only a change of order or contents writes, and then exactly once.
        EXPECT_EQ(writes.count, c.items == c.expected ? 0 : 1);
    }
}

TEST(SensorsSubBar, AvailableAddsAndTakesBackButNeverTheLastSensor) {
    SubBar bar({S::cpu, S::gpu});
    // A sensor already in the bar is shown as "In the panel", dimmed to inBarOpacity, and its add
    // entry is disabled; a sensor not in the bar has an empty value and full opacity.
    EXPECT_EQ(bar.editor.availableValue(S::gpu), "In the panel");
    EXPECT_EQ(bar.editor.availableValue(S::fan), "");
    EXPECT_DOUBLE_EQ(bar.editor.availableOpacity(S::gpu), SensorsSubBarModel::inBarOpacity);
    EXPECT_DOUBLE_EQ(bar.editor.availableOpacity(S::fan), 1.0);
    EXPECT_FALSE(bar.editor.availableMenu(S::gpu).isEnabled);
    EXPECT_EQ(bar.editor.availableMenu(S::fan).title, "Add to Panel");
    EXPECT_TRUE(bar.editor.availableMenu(S::fan).isEnabled);

    ChangeCounter writes([&] { (void)bar.model.preferences.sensors(); });
    // Adding a sensor that is already present writes nothing.
    bar.editor.add(S::gpu);  // already there
    EXPECT_EQ(writes.count, 0);
    // A new sensor is appended at the end, and the value read for the chip that is now third is
    // "3".
    bar.editor.add(S::fan);
    EXPECT_EQ(bar.items(), (std::vector<S>{S::cpu, S::gpu, S::fan}));
    EXPECT_EQ(bar.editor.cellValue(S::fan), "3");

    // A dimmed chip dragged into the sub-bar and back onto "Available" leaves it.
    bar.editor.beginSensorDrag(S::gpu);
    // Hovering over the available area and then leaving it does not stop removeDragged from taking
    // gpu out and ending the session's sensor drag.
    bar.editor.setAvailableTargeted(true);
    bar.editor.setAvailableTargeted(false);
    bar.editor.removeDragged();
    EXPECT_EQ(bar.items(), (std::vector<S>{S::cpu, S::fan}));
    EXPECT_EQ(bar.session.sensor(), std::nullopt);

    SubBar one({S::cpu});
    // Dropping the last sensor on the available area keeps it in the bar, but the drag still ends.
    one.editor.beginSensorDrag(S::cpu);
    one.editor.removeDragged();
    EXPECT_EQ(one.items(), std::vector<S>{S::cpu});
    EXPECT_EQ(one.session.sensor(), std::nullopt);
}

// Members are built in declaration order: the preview needs the model built first and the
// footprint needs the renderer, and the preview is copied before the constructor body marks the
// battery present.
struct Page {
    Page() { model.battery.setIsPresent(true); }
    testing::RecordingRenderer renderer;
    DashboardModel model;
    std::unique_ptr<DashboardModel> preview = model.barPreviewCopy();
    BarFootprint footprint{renderer.renderer};
    // The content is rebuilt from the live model on every call, so each read after an edit sees
    // the current preferences.
    SensorsSettingsPaneContent content() { return sensorsSettingsPaneContent(model, *preview, footprint); }
    void setItems(std::vector<S> items) {
        SensorsPreferences sensors = model.preferences.sensors();
        sensors.bar.items = std::move(items);
        model.preferences.setSensors(sensors);
    }
};

TEST(SensorsSettingsPane, TheModuleSwitchDisablesEverySectionButTheFirstAndWritesOnlyIsEnabled) {
    Page p;
    // The arrangement lists only cpu and memory, and sensors starts out disabled.
    arrange(p.model, {K::cpu, K::memory});
    const ModuleSettings before = p.model.preferences.settings(K::sensors);
    ASSERT_FALSE(before.isEnabled);
    SensorsSettingsPaneContent c = p.content();
    EXPECT_EQ(c.navigationTitle, "Sensors");
    EXPECT_FALSE(c.turnOn.isOn);
    // The on switch stays usable while the module is off, so the user can turn the module back on,
    // while every section below it is disabled.
    EXPECT_TRUE(c.turnOn.isEnabled);
    EXPECT_FALSE(c.sectionsEnabled);
    EXPECT_FALSE(c.style.isEnabled || c.unit.isEnabled || c.colors.isEnabled || c.showPerformance.isEnabled);
    EXPECT_EQ(c.description.find("Mac"), std::string::npos) << "the Linux English is shown";
    EXPECT_NE(c.description.find(". "), std::string::npos) << "two sentences joined by a space";

    SensorsSettingsEdits::setEnabled(p.model, true);
    // Comparing against the earlier settings with only isEnabled flipped proves that setEnabled
    // touches no other field.
    ModuleSettings expected = before;
    expected.isEnabled = true;
    EXPECT_EQ(p.model.preferences.settings(K::sensors), expected);
    c = p.content();
    EXPECT_TRUE(c.sectionsEnabled && c.style.isEnabled && c.unit.isEnabled && c.colors.isEnabled);
}

TEST(SensorsSettingsPane, TheCostNoteFollowsTheExpensiveSensors) {
    struct Case {
        std::vector<S> items;
        bool note;
    };
    // The note appears when the bar holds gpu power, cpu frequency or cpu power, and is absent for
    // the five other sensors listed here.
    for (const Case& c :
         std::vector<Case>{{{S::gpuPower}, true},
                           {{S::cpu, S::cpuFrequency}, true},
                           {{S::cpuPower}, true},
                           {{S::cpu, S::gpu, S::fan, S::fanPercent, S::systemPower}, false}}) {
        Page p;
        p.setItems(c.items);
        const auto note = p.content().expensiveNote;
        EXPECT_EQ(note.has_value(), c.note);
        if (note) {
            // rfind with start 0 returns 0 only when the note begins with the given text.
            EXPECT_EQ(note->rfind("CPU power and frequency use about 4\u202Fms", 0), 0u);
        }
    }
}

TEST(SensorsSettingsPane, SourcesToggleInPlaceAndComeBackAsTheyWere) {
    Page p;
    SensorsPreferences sensors = p.model.preferences.sensors();
    // With hid disabled, every row except hid reads on.
    sensors.disabledSources = {SensorsSourceSetting::hid};
    p.model.preferences.setSensors(sensors);
    const SensorsPreferences stored = p.model.preferences.sensors();
    std::vector<SensorsSourceSetting> order;
    for (const SensorsSourceRow& row : p.content().sources) {
        order.push_back(row.source);
        EXPECT_EQ(row.isOn, row.source != SensorsSourceSetting::hid);
        EXPECT_EQ(row.title.find("SMC"), std::string::npos);
    }
    // The rows follow the order of allSensorsSourceSettings, and smc is first in that order, as
    // the check on sources[0] further down relies on.
    EXPECT_EQ(order, (std::vector<SensorsSourceSetting>(allSensorsSourceSettings.begin(),
                                                        allSensorsSourceSettings.end())));
    ChangeCounter writes([&] { (void)p.model.preferences.sensors(); });
    SensorsSettingsEdits::setSourceOn(p.model, SensorsSourceSetting::smc, false);
    // Turning off one source is a single write.
    EXPECT_EQ(writes.count, 1) << "one change";
    EXPECT_FALSE(p.content().sources[0].isOn);
    SensorsSettingsEdits::setSourceOn(p.model, SensorsSourceSetting::smc, true);
    // Turning it back on restores the stored preferences exactly, so the toggle leaves no other
    // trace.
    EXPECT_EQ(p.model.preferences.sensors(), stored);
}

// Without energy counters the CPU's frequency and power can never show: neither the dropdown's
// switch nor the source is offered, and the one line left says why.
TEST(SensorsSettingsPane, WithoutEnergyCountersTheCPUFiguresAreNotOffered) {
    Page p;
    EXPECT_TRUE(p.content().offersPerformance);
    // With energy counters available, which is the default here, the performance switch and every
    // source are offered.
    EXPECT_TRUE(std::ranges::all_of(p.content().sources, &SensorsSourceRow::offered));
    // Once the counters are unavailable, only the ioReportCPU source is withdrawn, the performance
    // switch disappears, and the footer explains why.
    p.model.energyCounters.setState(EnergyCountersViewModel::State::unavailable(
        EnergyCountersViewModel::State::Unavailable::unsupportedSystem));
    const SensorsSettingsPaneContent c = p.content();
    EXPECT_FALSE(c.offersPerformance);
    EXPECT_EQ(c.dropdownFooter,
              "CPU frequency and power can\u2019t be shown: this computer exposes no energy counters to the "
              "system.");
    for (const SensorsSourceRow& row : c.sources)
        EXPECT_EQ(row.offered, row.source != SensorsSourceSetting::ioReportCPU) << toString(row.source);
}

TEST(SensorsSettingsPane, TheFooterHoldsOnlyTheDragTextWithoutAWarning) {
    Page p;
    // Even with nothing arranged, no footer warning appears, and the footer starts with the drag
    // instructions.
    arrange(p.model, {});
    const SensorsSettingsPaneContent c = p.content();
    EXPECT_EQ(c.footerWarning, std::nullopt);
    EXPECT_EQ(c.menuBarFooter.rfind("Drag sensors from \u201CAvailable\u201D", 0), 0u);
}

TEST(SensorsSettingsPane, BarEditsReachThePreferences) {
    Page p;
    // Each edit writes its own field, and the content built afterwards shows all four edits
    // together.
    SensorsSettingsEdits::setStyle(p.model, SensorsBarStyle::thermometer);
    SensorsSettingsEdits::setUnit(p.model, TemperatureUnit::fahrenheit);
    SensorsSettingsEdits::setColored(p.model, true);
    SensorsSettingsEdits::setShowsPerformance(p.model, true);
    const SensorsSettingsPaneContent c = p.content();
    EXPECT_EQ(c.style.selection, SensorsBarStyle::thermometer);
    // The style picker lists its three choices in this fixed order.
    EXPECT_EQ(c.style.titles(),
              (std::vector<std::string>{"Label over value", "Value", "Thermometer and value"}));
    EXPECT_EQ(c.unit.selection, TemperatureUnit::fahrenheit);
    EXPECT_TRUE(c.colors.isOn);
    EXPECT_TRUE(c.showPerformance.isOn);
}

}  // namespace sensors_page_tests
}  // namespace varnel
