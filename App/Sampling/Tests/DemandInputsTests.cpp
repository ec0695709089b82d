/*
 * Checks the functions that turn preferences and `DemandInputs` into each module's `Demand`, the
 * visibility flags, the wanted history tiers, the `SamplingConfiguration` and the overrides
 * applied to preferences. Shown menu bar items, an open dropdown, battery presence and state,
 * headless options and fan control's GPU use all feed these results. Preferences are changed only
 * through `edit`: copy `modules()`, change the entries of one kind, write the list back with
 * `setModules`. The table-driven demand test builds fresh preferences and inputs for every case,
 * so no case sees another's changes. The `FanCycles` test calls `deadline` and `takeDue` in the
 * order the engine does.
 */
#include <gtest/gtest.h>
#include "App/Sampling/DemandInputs.h"

#include <functional>
#include <string>
#include <vector>

namespace varnel {
namespace demand_inputs_tests {

using namespace std::chrono_literals;
using TierKey = DashboardAdapter::TierKey;
using Source = DashboardAdapter::HistorySource;

// Changes made to the copied list reach the preferences only through the final `setModules`. Every
// entry whose kind matches is changed, and a kind with no entry leaves the list as it was.
void edit(PreferencesViewModel& preferences, ModuleKind kind,
          const std::function<void(ModuleSettings&)>& change) {
    std::vector<ModuleSettings> modules = preferences.modules();
    for (ModuleSettings& settings : modules)
        if (settings.kind == kind) change(settings);
    preferences.setModules(std::move(modules));
}

// Clears `keepsBackgroundHistory` on every kind in `allModuleKinds`, so a case's expected `Demand`
// holds only what its items, dropdown or options add. The first case skips this and still expects
// `background` for memory, which rests on the defaults.
void keepNoBackground(PreferencesViewModel& preferences) {
    for (ModuleKind kind : allModuleKinds)
        edit(preferences, kind, [](ModuleSettings& s) { s.keepsBackgroundHistory = false; });
}

// One row of the demand table: `setUp` changes the fresh preferences and inputs, and only
// `module`'s entry is compared with `expected`.
struct DemandCase {
    std::string name;
    std::function<void(PreferencesViewModel&, DemandInputs&)> setUp;
    ModuleID module;
    Demand expected;
};

TEST(DemandInputsTests, ModuleDemandsFollowItemsDropdownsBatteryAndHeadless) {
    const std::vector<DemandCase> cases{
        {"no item, no dropdown: background only", [](PreferencesViewModel&, DemandInputs&) {},
         ModuleID::memory, Demand::background},
        {"cores graph reads per core",
         [](PreferencesViewModel& p, DemandInputs& in) {
             keepNoBackground(p);
             edit(p, ModuleKind::cpu, [](ModuleSettings& s) {
                 // A cores graph with no text adds `perCore` to `menuBar`, and nothing more.
                 s.menuBar.graph = MenuBarGraph::cores;
                 s.menuBar.text = MenuBarText::none;
             });
             in.shownItems = {ModuleKind::cpu};
         },
         ModuleID::cpu, Demand{Demand::menuBar, Demand::perCore}},
        {"labeled bar of cpu only reads no gpu",
         [](PreferencesViewModel& p, DemandInputs& in) {
             keepNoBackground(p);
             edit(p, ModuleKind::cpu, [](ModuleSettings& s) {
                 s.menuBar.graph = MenuBarGraph::labeledBar;
                 // With the labeled sources set to `cpu` alone, the labeled bar demands no `gpu`
                 // flag; the next case sets `both` and gets it.
                 s.menuBar.labeled = LabeledSources::cpu;
             });
             in.shownItems = {ModuleKind::cpu};
         },
         ModuleID::cpu, Demand::menuBar},
        {"labeled text of both reads the gpu",
         [](PreferencesViewModel& p, DemandInputs& in) {
             keepNoBackground(p);
             edit(p, ModuleKind::cpu, [](ModuleSettings& s) {
                 s.menuBar.graph = MenuBarGraph::none;
                 s.menuBar.text = MenuBarText::labeled;
                 s.menuBar.labeled = LabeledSources::both;
             });
             in.shownItems = {ModuleKind::cpu};
         },
         ModuleID::cpu, Demand{Demand::menuBar, Demand::gpu}},
        {"disks ring reads space",
         [](PreferencesViewModel& p, DemandInputs& in) {
             keepNoBackground(p);
             edit(p, ModuleKind::disks, [](ModuleSettings& s) {
                 s.menuBar.graph = MenuBarGraph::ring;
                 s.menuBar.text = MenuBarText::none;
             });
             in.shownItems = {ModuleKind::disks};
         },
         ModuleID::disks, Demand{Demand::menuBar, Demand::diskSpace}},
        {"critical battery freezes network",
         [](PreferencesViewModel& p, DemandInputs& in) {
             keepNoBackground(p);
             in.shownItems = {ModuleKind::network, ModuleKind::disks};
             // A critical battery with no dropdown open leaves network with an empty demand, even
             // though its item is shown.
             in.frozen = frozenModules({.isSessionActive = true, .isBatteryCritical = true}, std::nullopt);
         },
         ModuleID::network, Demand{}},
        {"critical battery: an open network dropdown keeps detail and its item",
         [](PreferencesViewModel& p, DemandInputs& in) {
             keepNoBackground(p);
             edit(p, ModuleKind::network, [](ModuleSettings& s) { s.showsProcesses = false; });
             in.shownItems = {ModuleKind::network};
             in.openPopover = ModuleKind::network;
             // The open dropdown is passed to `frozenModules` too, so network keeps `menuBar` and
             // `detail`. `processes` is left out because `showsProcesses` was cleared.
             in.frozen = frozenModules({.isSessionActive = true, .isBatteryCritical = true}, in.openPopover);
         },
         ModuleID::network, Demand{Demand::menuBar, Demand::detail}},
        {"critical battery still freezes disks beside an open network dropdown",
         [](PreferencesViewModel& p, DemandInputs& in) {
             keepNoBackground(p);
             in.shownItems = {ModuleKind::disks};
             in.openPopover = ModuleKind::network;
             // Disks is shown but its expected demand is empty, because only network's open
             // dropdown is spared.
             in.frozen = frozenModules({.isSessionActive = true, .isBatteryCritical = true}, in.openPopover);
         },
         ModuleID::disks, Demand{}},
        {"open dropdown showing processes",
         [](PreferencesViewModel& p, DemandInputs& in) {
             keepNoBackground(p);
             edit(p, ModuleKind::memory, [](ModuleSettings& s) { s.showsProcesses = true; });
             // No item is shown, so memory's demand comes from its open dropdown alone: `detail`,
             // plus `processes` from `showsProcesses`.
             in.openPopover = ModuleKind::memory;
         },
         ModuleID::memory, Demand{Demand::detail, Demand::processes}},
        {"battery unknown counts as in the menu bar",
         [](PreferencesViewModel& p, DemandInputs& in) {
             keepNoBackground(p);
             edit(p, ModuleKind::battery, [](ModuleSettings& s) { s.isEnabled = true; });
             // Battery is not in `shownItems`, yet an unknown presence (`nullopt`) still yields
             // `menuBar` for it.
             in.batteryPresent = std::nullopt;
         },
         ModuleID::battery, Demand::menuBar},
        {"battery known absent: neither menu bar nor background",
         [](PreferencesViewModel& p, DemandInputs& in) {
             edit(p, ModuleKind::battery, [](ModuleSettings& s) {
                 s.isEnabled = true;
                 s.keepsBackgroundHistory = true;
             });
             in.shownItems = {};
             // A known absent battery drops both the menu bar demand and the background demand
             // that `keepsBackgroundHistory` would add.
             in.batteryPresent = false;
         },
         ModuleID::battery, Demand{}},
        {"headless without modules: background only",
         [](PreferencesViewModel& p, DemandInputs& in) {
             edit(p, ModuleKind::cpu, [](ModuleSettings& s) { s.keepsBackgroundHistory = true; });
             in.shownItems = {ModuleKind::cpu};
             in.openPopover = ModuleKind::cpu;
             // A headless run with an empty module list overrides the shown item and the open
             // dropdown. CPU keeps only the `background` that its own setting gives.
             in.headless = DemandInputs::Headless{{}, Demand{Demand::menuBar, Demand::diskSpace}};
         },
         ModuleID::cpu, Demand::background},
        {"headless lists a module",
         [](PreferencesViewModel& p, DemandInputs& in) {
             keepNoBackground(p);
             // Disks is listed by the headless options, so its demand is exactly the headless
             // `Demand`, with no item or dropdown involved.
             in.headless =
                 DemandInputs::Headless{{ModuleKind::disks}, Demand{Demand::menuBar, Demand::diskSpace}};
         },
         ModuleID::disks, Demand{Demand::menuBar, Demand::diskSpace}},
        {"fan control's gpu use rides on cpu",
         [](PreferencesViewModel& p, DemandInputs& in) {
             keepNoBackground(p);
             // `gpuUsage` on the inputs shows up as a flag on cpu's demand, not on a separate
             // module.
             in.gpuUsage = true;
         },
         ModuleID::cpu, Demand::gpuUsage},
    };
    for (const DemandCase& c : cases) {
        SCOPED_TRACE(c.name);
        PreferencesViewModel preferences;
        DemandInputs inputs;
        // Set before `setUp`, so every case starts with a present battery unless it overrides
        // this.
        inputs.batteryPresent = true;
        c.setUp(preferences, inputs);
        const std::map<ModuleID, Demand> demands = moduleDemands(inputs, preferences);
        // Every case yields five entries, none of them for sensors or weather.
        EXPECT_EQ(demands.size(), 5u);
        EXPECT_FALSE(demands.contains(ModuleID::sensors));
        EXPECT_FALSE(demands.contains(ModuleID::weather));
        // Comparing `rawValue()` makes a failure print both flag sets as numbers.
        EXPECT_EQ(demands.at(c.module).rawValue(), c.expected.rawValue());
    }
}

TEST(DemandInputsTests, FrozenOnlyWhileCritical) {
    // A low battery freezes nothing. Only a critical one does, and with the disks dropdown open
    // the frozen set is network alone.
    EXPECT_TRUE(frozenModules({.isSessionActive = true, .isBatteryLow = true}, std::nullopt).empty());
    EXPECT_EQ(frozenModules({.isSessionActive = true, .isBatteryCritical = true}, ModuleKind::disks),
              std::set<ModuleKind>{ModuleKind::network});
}

TEST(DemandInputsTests, VisibilityFollowsItemsAndDropdownButNotHeadless) {
    DemandInputs inputs;
    inputs.shownItems = {ModuleKind::sensors, ModuleKind::weather};
    inputs.openPopover = ModuleKind::cpu;
    VisibilityFlags flags = visibilityFlags(inputs);
    // Sensors and weather count as in the menu bar because they are shown. Their own popovers are
    // off because the open dropdown is cpu, which switches on `cpuPopover` for sensors.
    EXPECT_EQ(flags.sensors, (SensorsVisibility{.menuBar = true, .popover = false, .cpuPopover = true}));
    EXPECT_TRUE(flags.weatherMenuBar);
    EXPECT_FALSE(flags.weatherPopover);
    // Any headless value, even one that lists nothing, clears every visibility flag.
    inputs.headless = DemandInputs::Headless{};
    EXPECT_EQ(visibilityFlags(inputs), VisibilityFlags{});
}

TEST(DemandInputsTests, WantedTiers) {
    PreferencesViewModel preferences;
    edit(preferences, ModuleKind::memory, [](ModuleSettings& s) { s.menuBar.graph = MenuBarGraph::line; });
    edit(preferences, ModuleKind::network, [](ModuleSettings& s) { s.menuBar.graph = MenuBarGraph::ring; });
    DemandInputs inputs;
    inputs.shownItems = {ModuleKind::memory, ModuleKind::network};
    inputs.openPopover = ModuleKind::cpu;
    inputs.openPopoverRange = HistoryRange::hour;
    // Memory's line graph wants its live tier, and network's ring wants none. The open cpu
    // dropdown at `hour` wants the `hour` tier of both cpu and gpu.
    EXPECT_EQ(wantedHistoryTiers(inputs, false, preferences),
              (std::set<TierKey>{{Source::cpu, HistoryRange::hour},
                                 {Source::gpu, HistoryRange::hour},
                                 {Source::memory, HistoryRange::live}}));
    // An open sensors dropdown adds no tier, so only memory's live tier remains.
    inputs.openPopover = ModuleKind::sensors;
    EXPECT_EQ(wantedHistoryTiers(inputs, false, preferences),
              (std::set<TierKey>{{Source::memory, HistoryRange::live}}));
    // With `true` as the second argument the result grows to six tiers, whatever the inputs hold.
    EXPECT_EQ(wantedHistoryTiers(inputs, true, preferences).size(), 6u);
}

TEST(DemandInputsTests, SamplingConfigurationFromPreferencesAndOptions) {
    PreferencesViewModel preferences;
    LaunchOptions options;
    preferences.setPopoverInterval(4);
    std::vector<ModuleSettings> modules = preferences.modules();
    for (ModuleSettings& settings : modules)
        settings.processCount = 1;
    preferences.setModules(modules);
    preferences.setUpdateInterval(3);
    // The last argument comes back as `backgroundInterval`: 10 here gives 10 s. The update
    // interval of 3 sets both `interval` and `processInterval` to 3 s. A popover interval of 4
    // gives a `detailInterval` of 2 s, and a `processCount` of 1 on every module gives a
    // `topProcessCount` of 3.
    SamplingConfiguration configuration = samplingConfiguration(preferences, options, 10);
    EXPECT_EQ(configuration.detailInterval(), 2s);
    EXPECT_EQ(configuration.topProcessCount(), 3);
    EXPECT_EQ(configuration.interval(), 3s);
    EXPECT_TRUE(configuration.networkProcesses());
    EXPECT_EQ(configuration.backgroundInterval(), 10s);
    EXPECT_EQ(configuration.processInterval(), 3s);

    options.samplingInterval = 5;
    options.popoverInterval = 5;
    options.networkProcesses = false;
    preferences.setModules({});
    // The launch options' intervals of 5 win over the preferences for both `interval` and
    // `detailInterval`. `networkProcesses` follows the option, and an empty module list gives a
    // `topProcessCount` of 8.
    configuration = samplingConfiguration(preferences, options, 5);
    EXPECT_EQ(configuration.interval(), 5s);
    EXPECT_EQ(configuration.detailInterval(), 5s);
    EXPECT_FALSE(configuration.networkProcesses());
    EXPECT_EQ(configuration.topProcessCount(), 8);
}

// Lists each module's kind and enabled flag in the order the preferences hold them, so order and
// enabling can be compared together.
std::vector<std::pair<ModuleKind, bool>> order(const PreferencesViewModel& preferences) {
    std::vector<std::pair<ModuleKind, bool>> result;
    for (const ModuleSettings& settings : preferences.modules())
        result.emplace_back(settings.kind, settings.isEnabled);
    return result;
}

TEST(DemandInputsTests, ModulesOptionOrdersEnablesAndIgnoresRepeats) {
    PreferencesViewModel preferences;
    edit(preferences, ModuleKind::disks, [](ModuleSettings& s) { s.processCount = 7; });
    const std::vector<ModuleSettings> before = preferences.modules();
    LaunchOptions options;
    options.modules = std::vector<ModuleKind>{ModuleKind::network, ModuleKind::cpu, ModuleKind::network};
    // The listed kinds move to the front in the order given and are enabled, and the repeated
    // network is ignored. Every other kind follows in its old relative order, disabled.
    applyPreferenceOverrides(options, preferences);
    const auto result = order(preferences);
    ASSERT_EQ(result.size(), before.size());
    EXPECT_EQ(result[0], std::pair(ModuleKind::network, true));
    EXPECT_EQ(result[1], std::pair(ModuleKind::cpu, true));
    std::size_t next = 2;
    for (const ModuleSettings& settings : before) {
        if (settings.kind == ModuleKind::network || settings.kind == ModuleKind::cpu) continue;
        EXPECT_EQ(result[next++], std::pair(settings.kind, false));
    }
    // Reordering keeps each module's other settings, such as disks' `processCount` of 7.
    EXPECT_EQ(preferences.settings(ModuleKind::disks).processCount, 7);

    options.modules = std::vector<ModuleKind>{};
    // An empty module list is applied as given, so every module ends up disabled.
    applyPreferenceOverrides(options, preferences);
    for (const auto& [kind, enabled] : order(preferences))
        EXPECT_FALSE(enabled);
}

TEST(DemandInputsTests, OtherOverrides) {
    PreferencesViewModel preferences;
    LaunchOptions options;
    options.barMode = BarMode::combined;
    options.openPopover = ModuleKind::memory;
    options.popoverProcesses = true;
    options.backgroundHistory = false;
    edit(preferences, ModuleKind::memory, [](ModuleSettings& s) { s.showsProcesses = false; });
    // `popoverProcesses` together with `openPopover` turns on `showsProcesses` for memory.
    // `backgroundHistory = false` clears background history on every module.
    applyPreferenceOverrides(options, preferences);
    EXPECT_EQ(preferences.barMode(), BarMode::combined);
    EXPECT_TRUE(preferences.settings(ModuleKind::memory).showsProcesses);
    for (const ModuleSettings& settings : preferences.modules())
        EXPECT_FALSE(settings.keepsBackgroundHistory);
}

// The engine asks for the external deadline, waits for it and runs the due work, which asks
// again: a tick about every 10 s without any batch, none once ticks are no longer wanted.
TEST(DemandInputsTests, FanCyclesTickEveryTenSecondsOnlyWhileWanted) {
    FanCycles cycles;
    ContinuousInstant now(1000s);
    int ticks = 0;
    for (int i = 0; i < 6; ++i) {
        const std::optional<ExternalDeadline> deadline = cycles.deadline(true, now);
        ASSERT_TRUE(deadline);
        // Each round's deadline lies 10 s after the current instant, with a 5 s tolerance.
        EXPECT_EQ(deadline->instant - now, 10s);
        EXPECT_EQ(deadline->tolerance, 5s);
        // Nine seconds in, nothing is due yet, so a wake before the deadline produces no tick.
        EXPECT_FALSE(cycles.takeDue(now + 9s));
        now = deadline->instant + 3s;  // woken within the tolerance
        if (cycles.takeDue(now)) ++ticks;
    }
    // Each of the six rounds produced exactly one tick.
    EXPECT_EQ(ticks, 6);
    EXPECT_TRUE(cycles.deadline(true, now));
    // Once asked with `false`, no deadline is returned. `next()` is then empty and nothing becomes
    // due, even 60 s later.
    EXPECT_FALSE(cycles.deadline(false, now));
    EXPECT_FALSE(cycles.next());
    EXPECT_FALSE(cycles.takeDue(now + 60s));
}

}  // namespace demand_inputs_tests
}  // namespace varnel
