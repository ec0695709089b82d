// The Performance page's model: interval entries and writes, which module rows it shows and when
// they are usable, the "Read every" rule, whole-entry writes, and the calls made on each appearance.
#include "UI/Settings/PerformancePaneModel.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Foundation/LocaleSource.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace performance_pane_model_tests {

using K = ModuleKind;

const std::string nnbsp = "\u202F";

// Reduces rows to their kinds so a failed order comparison prints a short list.
std::vector<ModuleKind> kinds(const std::vector<ModuleSwitchRow>& rows) {
    std::vector<ModuleKind> result;
    for (const ModuleSwitchRow& row : rows)
        result.push_back(row.kind);
    return result;
}

// Returns null when the kind has no row. The tests dereference the result directly, so they call
// it only for kinds they expect to be present.
const ModuleSwitchRow* rowOf(const std::vector<ModuleSwitchRow>& rows, ModuleKind kind) {
    for (const ModuleSwitchRow& row : rows)
        if (row.kind == kind) return &row;
    return nullptr;
}

// A kind's defaults with only its visibility and background-history switch set.
ModuleSettings entry(K kind, bool enabled, bool keeps) {
    ModuleSettings settings = ModuleSettings::defaults(kind);
    settings.isEnabled = enabled;
    settings.keepsBackgroundHistory = keeps;
    return settings;
}

TEST(PerformancePaneModel, IntervalPickersOfferTheirOptionsAsShortDurationsAndWriteSeconds) {
    LocaleSource::current().setLocale("en_US");
    DashboardModel model;
    // Set to 3, which is the second of the offered 2, 3, 5 and 10 seconds, hence index 1 below.
    model.preferences.setUpdateInterval(3);
    PerformancePaneModel pane(model, {});
    PerformancePaneContent page = pane.content();

    EXPECT_EQ(page.updateInterval.titles(),
              (std::vector<std::string>{"2" + nnbsp + "s", "3" + nnbsp + "s", "5" + nnbsp + "s",
                                        "10" + nnbsp + "s"}));
    EXPECT_EQ(page.updateInterval.selectedIndex(), 1u);
    EXPECT_EQ(page.popoverInterval.titles().front(), "1" + nnbsp + "s");
    EXPECT_EQ(page.popoverInterval.titles().size(), 5u);
    // Background entries run from the longest interval (1 min) down to the shortest (2 s).
    EXPECT_EQ(page.backgroundInterval.titles(),
              (std::vector<std::string>{"1" + nnbsp + "min", "30" + nnbsp + "s", "10" + nnbsp + "s",
                                        "5" + nnbsp + "s", "2" + nnbsp + "s"}));

    // The entry's value is the seconds count itself: entry 3 writes 10, which then reads back as
    // index 3.
    pane.setUpdateInterval(page.updateInterval.entries[3].value);
    EXPECT_EQ(model.preferences.updateInterval(), 10);
    EXPECT_EQ(pane.content().updateInterval.selectedIndex(), 3u);
    pane.setBackgroundHistoryInterval(60);
    EXPECT_EQ(model.preferences.backgroundHistoryInterval(), 60);
    pane.setPopoverInterval(1);
    EXPECT_EQ(model.preferences.popoverInterval(), 1);

    // A stored interval no option offers selects nothing and stays as it is.
    model.preferences.setUpdateInterval(7);
    // With 7 stored, no entry matches, so nothing is selected. Reading the page leaves the stored
    // 7 untouched.
    EXPECT_EQ(pane.content().updateInterval.selectedIndex(), std::nullopt);
    EXPECT_EQ(model.preferences.updateInterval(), 7);
}

TEST(PerformancePaneModel, PrecisionAndModeSegments) {
    DashboardModel model;
    PerformancePaneModel pane(model, {});
    PerformancePaneContent page = pane.content();
    EXPECT_EQ(page.barPrecision.titles(), (std::vector<std::string>{"Steady", "Exact"}));
    EXPECT_EQ(page.barMode.titles(), (std::vector<std::string>{"One per module", "Combined"}));
    pane.setBarPrecision(BarPrecision::exact);
    pane.setBarMode(BarMode::combined);
    page = pane.content();
    EXPECT_EQ(page.barPrecision.selectedIndex(), 1u);
    EXPECT_EQ(page.barMode.selectedIndex(), 1u);
}

// Weather never counts, even when shown and keeping history. Sensors counts only while enabled.
// Every other kind counts by its keep flag alone, even when hidden, as the hidden CPU case shows.
// An empty list keeps nothing.
TEST(PerformancePaneModel, KeepsAnyBackgroundHistory) {
    struct Case {
        const char* name;
        std::vector<ModuleSettings> modules;
        bool expected;
    };
    const Case cases[] = {
        {"nothing", {}, false},
        {"weather only", {entry(K::weather, true, true), entry(K::cpu, true, false)}, false},
        {"sensors only and off", {entry(K::sensors, false, true), entry(K::memory, true, false)}, false},
        {"sensors only and on", {entry(K::sensors, true, true)}, true},
        {"a hidden CPU that keeps it", {entry(K::sensors, false, true), entry(K::cpu, false, true)}, true},
        {"a shown memory that keeps it", {entry(K::memory, true, true)}, true},
        {"hidden weather never counts", {entry(K::weather, false, true)}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keepsAnyBackgroundHistory(c.modules), c.expected) << c.name;
}

TEST(PerformancePaneModel, ReadEveryFollowsTheBackgroundSwitchesLive) {
    DashboardModel model;
    // Nothing counts at first: CPU and memory keep no history, sensors is off, and weather never
    // counts.
    model.preferences.setModules({entry(K::cpu, false, false), entry(K::memory, true, false),
                                  entry(K::sensors, false, true), entry(K::weather, true, true)});
    PerformancePaneModel pane(model, {});
    EXPECT_FALSE(pane.content().backgroundInterval.isEnabled);
    // Turning on the background switch of the hidden CPU module enables "Read every".
    pane.setKeepsBackgroundHistory(K::cpu, true);
    EXPECT_TRUE(pane.content().backgroundInterval.isEnabled);
    EXPECT_FALSE(model.preferences.settings(K::cpu).isEnabled);
}

TEST(PerformancePaneModel, ModuleRowsFollowTheAvailableModules) {
    DashboardModel model;
    model.preferences.setModules({entry(K::cpu, true, true), entry(K::battery, true, true),
                                  entry(K::weather, true, false), entry(K::sensors, false, true),
                                  entry(K::disks, false, true)});
    // Without a battery, the battery module is left out of both switch lists even though its entry
    // is enabled.
    model.battery.setIsPresent(false);
    PerformancePaneModel pane(model, {});
    PerformancePaneContent page = pane.content();
    // No battery switches without a battery; weather keeps no background history; sensors and
    // weather have no process list.
    EXPECT_EQ(kinds(page.processLists), (std::vector<ModuleKind>{K::cpu, K::disks}));
    // Disks is hidden yet still listed in both, so row presence does not depend on a module being
    // shown.
    EXPECT_EQ(kinds(page.background), (std::vector<ModuleKind>{K::cpu, K::sensors, K::disks}));
    EXPECT_EQ(rowOf(page.processLists, K::cpu)->row.label, "CPU & GPU");

    model.battery.setIsPresent(true);
    page = pane.content();
    EXPECT_EQ(kinds(page.processLists), (std::vector<ModuleKind>{K::cpu, K::battery, K::disks}));
    EXPECT_EQ(kinds(page.background), (std::vector<ModuleKind>{K::cpu, K::battery, K::sensors, K::disks}));
}

TEST(PerformancePaneModel, SensorsRowsDisabledWhileSensorsIsOffKeepTheirValues) {
    DashboardModel model;
    ModuleSettings sensors = entry(K::sensors, false, true);
    sensors.showsPerformance = true;
    model.preferences.setModules({entry(K::cpu, false, true), sensors});
    PerformancePaneModel pane(model, {});
    PerformancePaneContent page = pane.content();
    ASSERT_TRUE(page.sensorsPerformance);
    // Sensors is off, so its rows show their stored values but cannot be changed.
    EXPECT_EQ(page.sensorsPerformance->label, "CPU frequency and power");
    EXPECT_TRUE(page.sensorsPerformance->isOn);
    EXPECT_FALSE(page.sensorsPerformance->isEnabled);
    EXPECT_TRUE(rowOf(page.background, K::sensors)->row.isOn);
    EXPECT_FALSE(rowOf(page.background, K::sensors)->row.isEnabled);
    // A hidden CPU's row stays usable: only kinds with their own settings page depend on it.
    EXPECT_TRUE(rowOf(page.background, K::cpu)->row.isEnabled);

    // Changing the preferences directly, outside the pane, is enough: the next content() reflects
    // it.
    model.preferences.update(K::sensors, [](ModuleSettings& s) { s.isEnabled = true; });
    page = pane.content();
    EXPECT_TRUE(page.sensorsPerformance->isEnabled);
    EXPECT_TRUE(rowOf(page.background, K::sensors)->row.isEnabled);
    pane.setShowsSensorsPerformance(false);
    EXPECT_FALSE(model.preferences.settings(K::sensors).showsPerformance);

    // Without energy counters the switch could never show a figure: no Sensors section.
    model.energyCounters.setState(EnergyCountersViewModel::State::unavailable(
        EnergyCountersViewModel::State::Unavailable::unsupportedSystem));
    // An unsupported system removes the section, while the "off" state keeps it, so only
    // unavailability hides it.
    EXPECT_FALSE(pane.content().sensorsPerformance);
    model.energyCounters.setState(EnergyCountersViewModel::State::off());
    EXPECT_TRUE(pane.content().sensorsPerformance);

    // Without a sensors entry there is no Sensors section.
    model.preferences.setModules({entry(K::cpu, true, true)});
    EXPECT_FALSE(pane.content().sensorsPerformance);
}

// The memory entry differs from its defaults in several fields, so the test can show that a switch
// rewrites the entry with only its own field changed and leaves the CPU entry alone.
TEST(PerformancePaneModel, ASwitchWritesTheWholeEntryWithOneFieldChanged) {
    DashboardModel model;
    ModuleSettings memory = ModuleSettings::defaults(K::memory);
    memory.showsProcesses = true;
    memory.processCount = 8;
    memory.cardOrder = {"pressure", "usage"};
    memory.menuBar.colored = !memory.menuBar.colored;
    model.preferences.setModules({ModuleSettings::defaults(K::cpu), memory});
    PerformancePaneModel pane(model, {});

    pane.setShowsProcesses(K::memory, false);
    ModuleSettings expected = memory;
    expected.showsProcesses = false;
    EXPECT_EQ(model.preferences.settings(K::memory), expected);
    EXPECT_EQ(model.preferences.settings(K::cpu), ModuleSettings::defaults(K::cpu));
    EXPECT_FALSE(rowOf(pane.content().processLists, K::memory)->row.isOn);

    // A kind the list lacks is not added.
    pane.setShowsProcesses(K::network, false);
    // Writing for network, which has no entry, leaves the list at two entries.
    EXPECT_EQ(model.preferences.modules().size(), 2u);
}

// Each appear() reads the own CPU use, then refreshes the energy status, then refreshes the disk
// history size, which happens only once the history is available.
TEST(PerformancePaneModel, EachAppearanceReadsOwnUseThenRefreshesStatusThenSize) {
    DashboardModel model;
    std::vector<std::string> calls;
    VNActions actions;
    actions.readOwnCPUUse = [&] {
        calls.push_back("ownUse");
        return std::optional(OwnCPUUseState::notYetReliable());
    };
    model.energyCounters.setActions({.refreshStatus = [&] { calls.push_back("status"); }});
    model.diskHistory.setActions({.refreshSize = [&] { calls.push_back("size"); }});
    PerformancePaneModel pane(model, actions);
    // Construction makes no calls, and there is no reading until the first appearance.
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(pane.ownUse());

    // The disk history is refreshed only once it is available.
    pane.appear();
    EXPECT_EQ(calls, (std::vector<std::string>{"ownUse", "status"}));
    EXPECT_EQ(pane.ownUse(), OwnCPUUseState::notYetReliable());
    model.diskHistory.setIsAvailable(true);
    calls.clear();
    pane.appear();
    pane.appear();
    // Two appearances repeat the full three-call sequence twice, with no skipping on repeat.
    EXPECT_EQ(calls, (std::vector<std::string>{"ownUse", "status", "size", "ownUse", "status", "size"}));

    // Reading the page does not read the own use again.
    calls.clear();
    (void)pane.content();
    // content() uses the reading stored by appear() and triggers none of the actions.
    EXPECT_TRUE(calls.empty());
}

TEST(PerformancePaneModel, WithoutOwnUseMeasurementTheReadingIsNone) {
    DashboardModel model;
    // Default actions have no readOwnCPUUse, so appear() leaves the reading empty.
    PerformancePaneModel pane(model, {});
    pane.appear();
    EXPECT_FALSE(pane.ownUse());
}

TEST(PerformancePaneModel, NotesUseNarrowNoBreakSpacesBeforeUnits) {
    DashboardModel model;
    const PerformancePaneContent page = PerformancePaneModel(model, {}).content();
    std::vector<std::string> notes = page.intervalNotes;
    notes.insert(notes.end(), page.backgroundNotes.begin(), page.backgroundNotes.end());
    for (const std::string& note : notes) {
        // The pattern catches a digit followed by a plain space before "s", "min" or "%". Notes
        // must use the narrow no-break space there instead.
        EXPECT_FALSE(std::regex_search(note, std::regex("[0-9] (s\\b|%|min\\b)"))) << note;
        EXPECT_FALSE(note.empty());
    }
}

}  // namespace performance_pane_model_tests
}  // namespace varnel
