#include "App/AppController.h"
// (the sampling side first, see SamplingSide.h)
#include <gtest/gtest.h>

#include <QPalette>
#include <QWidget>

#include <memory>
#include <vector>

#include "App/MenuBarController.h"
#include "App/PopoverController.h"
#include "App/SettingsWindowController.h"
#include "App/Tests/Support/QtTestApplication.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"
#include "UI/Qt/SettingsWindow.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;

struct AppFixture : testing::ApplicationFirst {
    ManualExecutor main;
    NotificationCenter workspace, distributed, process;
    MemoryDefaults defaults;

    std::unique_ptr<AppController> make(LaunchOptions options = {}) {
        return std::make_unique<AppController>(std::move(options), main,
                                               SystemCenters{workspace, distributed, process}, &defaults);
    }
};

std::vector<StatusItemID> itemIDs(MenuBarController& bar) {
    std::vector<StatusItemID> ids;
    for (const MenuBarController::Entry& entry : bar.entries())
        ids.push_back(entry.item);
    return ids;
}

TEST(AppControllerTests, MeasurementRunsKeepItemPlacesOnlyUnderASuffixedIdentifier) {
    MemoryDefaults defaults;
    struct Case {
        bool measurement;
        std::string_view identifier;
        bool keeps;
    };
    for (const Case& c : std::vector<Case>{{false, "com.ostrand.VarnelZuvuz", true},
                                           {true, "com.ostrand.VarnelZuvuz", false},
                                           {true, "com.ostrand.VarnelZuvuz.", false},
                                           {true, "com.ostrand.VarnelZuvuzX", false},
                                           {true, "", false},
                                           {true, "com.ostrand.VarnelZuvuz.probe", true}}) {
        SCOPED_TRACE(std::string(c.identifier));
        EXPECT_EQ(AppController::statusItemPositions(c.measurement, c.identifier, &defaults) != nullptr,
                  c.keeps);
    }
}

TEST(AppControllerTests, OrdinaryRunMigratesAndLoadsTheStoredPreferences) {
    AppFixture f;
    PreferencesViewModel stored;
    stored.setBarMode(BarMode::combined);
    stored.setUpdateInterval(5);
    ASSERT_TRUE(StoredPreferences::snapshot(stored).save(f.defaults));

    auto app = f.make();
    EXPECT_EQ(app->model().preferences.barMode(), BarMode::combined);
    EXPECT_EQ(app->samplingConfiguration().interval(), 5s);
    EXPECT_TRUE(f.defaults.object(StoredPreferences::migrationsKey).has_value());
}

TEST(AppControllerTests, MeasurementRunStartsFromDefaultsWithOverridesAndStoresNothing) {
    AppFixture f;
    PreferencesViewModel stored;
    stored.setUpdateInterval(5);
    ASSERT_TRUE(StoredPreferences::snapshot(stored).save(f.defaults));
    const DefaultsDictionary before = f.defaults.dictionaryRepresentation();

    LaunchOptions options;
    options.modules = std::vector<ModuleKind>{ModuleKind::cpu, ModuleKind::network};
    auto app = f.make(options);
    EXPECT_EQ(app->samplingConfiguration().interval(), 2s);
    EXPECT_EQ(app->samplingConfiguration().backgroundInterval(), 5s);
    app->relayoutMenuBar();
    EXPECT_EQ(app->menuBar().shownModules(), (std::set<ModuleKind>{ModuleKind::cpu, ModuleKind::network}));

    app->model().preferences.setBarMode(BarMode::combined);
    app->preferencesDidChange(StoredPreferences::snapshot(app->model().preferences));
    EXPECT_EQ(f.defaults.dictionaryRepresentation(), before);
}

TEST(AppControllerTests, PreferenceChangesSaveAndRebuildOnlyWhatTheyTouch) {
    AppFixture f;
    auto app = f.make();
    app->relayoutMenuBar();
    const std::vector<StatusItemID> items = itemIDs(app->menuBar());
    ASSERT_FALSE(items.empty());

    PreferencesViewModel& preferences = app->model().preferences;
    preferences.setCPUSplitClusters(!preferences.cpuSplitClusters());
    app->preferencesDidChange(StoredPreferences::snapshot(preferences));
    EXPECT_EQ(app->lastApplied(), StoredPreferences::snapshot(preferences));
    PreferencesViewModel reloaded;
    ASSERT_TRUE(StoredPreferences::load(f.defaults, reloaded));
    EXPECT_EQ(reloaded.cpuSplitClusters(), preferences.cpuSplitClusters());
    EXPECT_EQ(itemIDs(app->menuBar()), items);

    preferences.setBarMode(BarMode::combined);
    app->preferencesDidChange(StoredPreferences::snapshot(preferences));
    EXPECT_NE(itemIDs(app->menuBar()), items);
    EXPECT_EQ(app->menuBar().entries().size(), 1u);
}

TEST(AppControllerTests, HeadlessRunShowsNoItemAndAsksOnlyTheHeadlessDemand) {
    AppFixture f;
    LaunchOptions options;
    options.headless = true;
    options.modules = std::vector<ModuleKind>{ModuleKind::disks};
    auto app = f.make(options);
    app->relayoutMenuBar();
    EXPECT_TRUE(app->menuBar().entries().empty());
    app->updateDemand();
    EXPECT_TRUE(app->store().demandFor(ModuleID::disks).contains(options.headlessDemand));
    EXPECT_FALSE(app->store().demandFor(ModuleID::cpu).contains(Demand::menuBar));
}

TEST(AppControllerTests, CriticalBatteryFreezesNetworkInTheStoreDemand) {
    AppFixture f;
    LaunchOptions options;
    options.modules = std::vector<ModuleKind>{ModuleKind::cpu, ModuleKind::network};
    auto app = f.make(options);
    app->relayoutMenuBar();
    app->applyConditions({.isSessionActive = true});
    EXPECT_TRUE(app->store().demandFor(ModuleID::network).contains(Demand::menuBar));
    app->applyConditions({.isSessionActive = true, .isBatteryCritical = true});
    EXPECT_FALSE(app->store().demandFor(ModuleID::network).contains(Demand::menuBar));
    EXPECT_TRUE(app->store().demandFor(ModuleID::cpu).contains(Demand::menuBar));
}

TEST(AppControllerTests, SwitchingTheDropdownMovesDetail) {
    AppFixture f;
    LaunchOptions options;
    options.modules = std::vector<ModuleKind>{ModuleKind::cpu, ModuleKind::memory};
    auto app = f.make(options);
    app->start();
    auto itemOf = [&](ModuleKind kind) {
        for (const MenuBarController::Entry& entry : app->menuBar().entries())
            if (entry.modules == std::vector<ModuleKind>{kind}) return entry.item;
        return StatusItemID{0};
    };
    app->togglePopover(ModuleKind::cpu, itemOf(ModuleKind::cpu), std::nullopt);
    ASSERT_EQ(app->popovers().openKind(), ModuleKind::cpu);
    EXPECT_TRUE(app->store().demandFor(ModuleID::cpu).contains(Demand::detail));
    app->togglePopover(ModuleKind::memory, itemOf(ModuleKind::memory), std::nullopt);
    ASSERT_EQ(app->popovers().openKind(), ModuleKind::memory);
    EXPECT_TRUE(app->store().demandFor(ModuleID::memory).contains(Demand::detail));
    EXPECT_FALSE(app->store().demandFor(ModuleID::cpu).contains(Demand::detail));
    app->popovers().close();
    EXPECT_FALSE(app->store().demandFor(ModuleID::memory).contains(Demand::detail));
    app->shutdown();
}

TEST(AppControllerTests, SavedSeriesAreAskedForOnlyWhileTheShownMemoryDoesNotFillTheRange) {
    AppFixture f;
    auto app = f.make();
    // A sensor whose hour ring is full (62 one-minute samples close 61 minute spans) but whose
    // day ring is not.
    const Date start = Date(std::chrono::hours(24 * 20000));
    for (int minute = 0; minute < 62; ++minute)
        app->store().recordExtensionHistory("sensors.fan.full", 1.0, start + std::chrono::minutes(minute),
                                            1.0);
    ASSERT_TRUE(app->store().extensionHistories().contains("sensors.fan.full"));

    struct Case {
        std::string name;
        std::optional<ModuleKind> open;
        std::optional<HistoryRange> range;
        std::optional<std::string> panelRow;
        HistoryRange panelRange;
        std::vector<std::string> expected;
    };
    using V = std::vector<std::string>;
    const std::vector<Case> cases{
        {"cpu hour takes the gpu",
         ModuleKind::cpu,
         HistoryRange::hour,
         {},
         HistoryRange::live,
         V{"cpu.user", "cpu.system", "gpu.device"}},
        {"memory day",
         ModuleKind::memory,
         HistoryRange::day,
         {},
         HistoryRange::live,
         V{"memory.used", "memory.pressure"}},
        {"live reads nothing", ModuleKind::network, HistoryRange::live, {}, HistoryRange::live, V{}},
        {"closed dropdown", std::nullopt, std::nullopt, "temp.cpu", HistoryRange::hour, V{}},
        {"panel row at hour", ModuleKind::sensors, std::nullopt, "temp.cpu", HistoryRange::hour,
         V{"sensors.temp.cpu"}},
        {"panel row folded", ModuleKind::sensors, std::nullopt, "Power.GPU", HistoryRange::day,
         V{"sensors.power.gpu"}},
        {"panel row at live", ModuleKind::sensors, std::nullopt, "temp.cpu", HistoryRange::live, V{}},
        {"panel row not a series name", ModuleKind::sensors, std::nullopt, "temp cpu", HistoryRange::hour,
         V{}},
        {"full hour ring", ModuleKind::sensors, std::nullopt, "fan.full", HistoryRange::hour, V{}},
        {"day ring not full", ModuleKind::sensors, std::nullopt, "fan.full", HistoryRange::day,
         V{"sensors.fan.full"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->model().sensors.closeHistoryPanel();
        if (c.panelRow) app->model().sensors.rowHover(*c.panelRow, true, std::nullopt);
        ASSERT_EQ(app->model().sensors.historyPanelRowID(), c.panelRow);
        app->model().sensors.setHistoryPanelRange(c.panelRange);
        DemandInputs inputs;
        inputs.openPopover = c.open;
        inputs.openPopoverRange = c.range;
        EXPECT_EQ(app->savedSeriesToRead(inputs), c.expected);
    }
}

TEST(AppControllerTests, DarkAppearanceReachesAnOpenSettingsWindow) {
    AppFixture f;
    auto app = f.make();
    app->model().preferences.setAppearance(AppearancePreference::light);
    app->preferencesDidChange(StoredPreferences::snapshot(app->model().preferences));
    app->openSettings();
    ASSERT_NE(app->settingsWindow().window(), nullptr);
    const QWidget& window = *app->settingsWindow().window();
    EXPECT_GT(window.palette().color(QPalette::Window).lightness(), 128);
    app->model().preferences.setAppearance(AppearancePreference::dark);
    app->preferencesDidChange(StoredPreferences::snapshot(app->model().preferences));
    EXPECT_LT(window.palette().color(QPalette::Window).lightness(), 128);
    app->settingsWindow().window()->close();
    testing::processEvents();
}

TEST(AppControllerTests, ActionsOfADestroyedControllerDoNothing) {
    AppFixture f;
    auto app = f.make();
    int quits = 0;
    app->quit = [&] { ++quits; };
    const VNActions actions = app->actions();
    actions.quit();
    EXPECT_EQ(quits, 1);
    app.reset();
    actions.quit();
    actions.openPreferences(ModuleKind::cpu);
    EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace varnel
