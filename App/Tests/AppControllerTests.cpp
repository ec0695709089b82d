/*
 * Exercises the application controller without a real run loop, using a manual executor, in-memory
 * defaults and a Linux desktop over three local notification centers. Tests drive it directly:
 * they feed sample batches to the store and to handle, apply sampling conditions, change
 * preferences and open windows. They then check the store's demand, the menu bar entries, saved
 * defaults and disk history writes. Recording subclasses of the updates, fan control and energy
 * parts append each call to a shared list, so tests can assert the order of those calls across
 * start, batches, conditions, sleep, wake and shutdown.
 */
#include <gtest/gtest.h>
#include "App/AppController.h"
#include "Platform/Linux/Desktop/LinuxDesktop.h"

#include <unistd.h>

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "App/DiskHistory/DiskHistoryController.h"
#include "App/Energy/EnergyCountersController.h"
#include "App/Fans/ApplicationFanControl.h"
#include "App/Sampling/MachineSampling.h"
#include "App/StatusItems/MenuBarController.h"
#include "App/TestSupport/QtTestApplication.h"
#include "App/TestSupport/WindowTestSupport.h"
#include "App/Updates/ApplicationUpdates.h"
#include "App/Windows/PopoverController.h"
#include "App/Windows/SettingsWindowController.h"
#include "App/Windows/SidePanelController.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"
#include "UI/MenuBar/StatusItemGroup.h"
#include "UI/Qt/QtStripHost.h"
#include "UI/Qt/Settings/PreferencesView.h"
#include "UI/Qt/SettingsWindow.h"
#include "UI/Settings/ModulePaneModel.h"

namespace varnel {
namespace app_controller_tests {

using namespace std::chrono_literals;

// Shared by most tests: one executor, three notification centers and one in-memory defaults store
// that every controller made from the fixture uses.
struct AppFixture : testing::ApplicationFirst {
    ManualExecutor main;
    NotificationCenter workspace, distributed, process;
    MemoryDefaults defaults;

    // Each call builds a fresh desktop over the same centers and hands in the same defaults. Two
    // controllers from one fixture therefore read and write the same stored values.
    std::unique_ptr<AppController> make(LaunchOptions options = {}) {
        return std::make_unique<AppController>(
            std::move(options), main, makeLinuxDesktop({workspace, distributed, process}), &defaults);
    }
};

// Collects item ids in entry order. Comparing two such lists tells whether a preference change
// replaced the status items or kept them.
std::vector<StatusItemID> itemIDs(MenuBarController& bar) {
    std::vector<StatusItemID> ids;
    for (const MenuBarController::Entry& entry : bar.entries())
        ids.push_back(entry.item);
    return ids;
}

// statusItemPositions gives a positions store only where item places may be kept. An ordinary run
// keeps them for the exact identifier. A measurement run keeps them only for the identifier
// followed by a dot and a non-empty suffix. The exact identifier, a bare trailing dot, extra
// letters without a dot and the empty identifier all give null.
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

TEST(AppControllerTests, MeasurementRunTakesTheIdentifierFromThePackageRecord) {
    // Item places are saved under the suffixed identifier only; the exact one and a record without
    // keys leave the defaults alone.
    struct Case {
        std::optional<std::string> identifier;
        bool keeps;
    };
    // The identifier comes from the bundle passed to the constructor, not from launch options.
    for (const Case& c : std::vector<Case>{{"com.ostrand.VarnelZuvuz.probe", true},
                                           {"com.ostrand.VarnelZuvuz", false},
                                           {std::nullopt, false}}) {
        // value_or gives the absent case a readable name in the trace.
        SCOPED_TRACE(c.identifier.value_or("(none)"));
        AppFixture f;
        LaunchOptions options;
        options.modules = std::vector<ModuleKind>{ModuleKind::cpu};
        AppBundle bundle;
        bundle.identifier = c.identifier;
        AppController app(options, f.main, makeLinuxDesktop({f.workspace, f.distributed, f.process}),
                          &f.defaults, bundle);
        // Laying out the bar with only the CPU module gives the one entry whose place may be saved
        // under the position key prefix followed by the module's name.
        app.relayoutMenuBar();
        ASSERT_EQ(app.menuBar().entries().size(), 1u);
        EXPECT_EQ(
            f.defaults.object(std::string(MenuBarController::positionKeyPrefix) + "Varnel.cpu").has_value(),
            c.keeps);
        // None of these bundles has a feed, so no case wants updates.
        EXPECT_FALSE(app.wantsUpdates());
    }
}

// Only meaningful under an effective user id of 0. The bundle's feed and key pass
// hasUsableUpdateFeed, so only the root run keeps updates away.
TEST(AppControllerTests, ARunAsRootOffersNoUpdatesEvenWithAFeed) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs as root only";
    AppFixture f;
    LaunchOptions options;
    options.modules = std::vector<ModuleKind>{ModuleKind::cpu};
    AppBundle bundle;
    bundle.identifier = "com.ostrand.VarnelZuvuz";
    bundle.updateFeed = "https://updates.example/feed";
    bundle.updatePublicKey = "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=";
    ASSERT_TRUE(bundle.hasUsableUpdateFeed());
    AppController app(options, f.main, makeLinuxDesktop({f.workspace, f.distributed, f.process}), &f.defaults,
                      bundle);
    // Sampling is not started, so start runs its steps without sampling passes.
    app.startsSampling = false;
    app.start();
    EXPECT_FALSE(app.wantsUpdates());
    // A root run builds no updates item on the bar. Its manual check reports unavailable, and no
    // defaults key with the updates prefix is written.
    EXPECT_EQ(app.menuBar().updates, nullptr);
    EXPECT_EQ(app.model().updates.manualCheck(), UpdatesViewModel::ManualCheck::unavailable);
    for (const auto& [key, value] : f.defaults.dictionaryRepresentation())
        EXPECT_FALSE(key.starts_with("VNUpdates")) << key;
}

// Preferences saved before the controller exists are read while it is built. The combined bar mode
// and the five-second interval reach the model and the sampling configuration. The migrations key
// being present shows that migration ran.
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

// Naming modules makes this a measurement run. It ignores the stored five-second interval, uses
// two seconds live and five in the background, and shows only the listed modules.
TEST(AppControllerTests, MeasurementRunStartsFromDefaultsWithOverridesAndStoresNothing) {
    AppFixture f;
    PreferencesViewModel stored;
    stored.setUpdateInterval(5);
    ASSERT_TRUE(StoredPreferences::snapshot(stored).save(f.defaults));
    // A full copy of the stored values, compared after a preference change to show the run wrote
    // nothing.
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

// Each change goes through preferencesDidChange with a snapshot of the live model, as the settings
// window would send it.
TEST(AppControllerTests, PreferenceChangesSaveAndRebuildOnlyWhatTheyTouch) {
    AppFixture f;
    auto app = f.make();
    app->relayoutMenuBar();
    const std::vector<StatusItemID> items = itemIDs(app->menuBar());
    ASSERT_FALSE(items.empty());

    PreferencesViewModel& preferences = app->model().preferences;
    // Flipping the cluster split is saved and becomes lastApplied, but the item ids stay the same:
    // this change needs no rebuild.
    preferences.setCPUSplitClusters(!preferences.cpuSplitClusters());
    app->preferencesDidChange(StoredPreferences::snapshot(preferences));
    EXPECT_EQ(app->lastApplied(), StoredPreferences::snapshot(preferences));
    PreferencesViewModel reloaded;
    ASSERT_TRUE(StoredPreferences::load(f.defaults, reloaded));
    EXPECT_EQ(reloaded.cpuSplitClusters(), preferences.cpuSplitClusters());
    EXPECT_EQ(itemIDs(app->menuBar()), items);

    // The bar mode does need a rebuild. Combined mode replaces the items with a single entry.
    preferences.setBarMode(BarMode::combined);
    app->preferencesDidChange(StoredPreferences::snapshot(preferences));
    EXPECT_NE(itemIDs(app->menuBar()), items);
    EXPECT_EQ(app->menuBar().entries().size(), 1u);
}

// A headless run makes no entry. The disks module's demand includes the launch options' default
// headless demand, and nothing asks the CPU for the menu bar.
TEST(AppControllerTests, HeadlessRunShowsNoItemAndAsksOnlyTheHeadlessDemand) {
    AppFixture f;
    LaunchOptions options;
    options.headless = true;
    options.modules = std::vector<ModuleKind>{ModuleKind::disks};
    auto app = f.make(options);
    app->relayoutMenuBar();
    EXPECT_TRUE(app->menuBar().entries().empty());
    // Called directly because the controller is never started here.
    app->updateDemand();
    EXPECT_TRUE(app->store().demandFor(ModuleID::disks).contains(options.headlessDemand));
    EXPECT_FALSE(app->store().demandFor(ModuleID::cpu).contains(Demand::menuBar));
}

// With the session active, both modules want the menu bar. A critical battery drops network's menu
// bar demand and leaves the CPU's.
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

// Whether there is a graphics processor decides whether the sensors module offers the GPU's
// figures. With the CPU & GPU module hidden nothing else reads the GPU: the sensors module asks for
// its use until the first GPU sample has told, and then no longer.
TEST(AppControllerTests, SensorsAskForTheGPUsUseUntilTheFirstGPUSample) {
    // Run once with a GPU model name in the first sample and once with an empty sample.
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found ? "a graphics processor" : "none");
        AppFixture f;
        LaunchOptions options;
        options.modules = std::vector<ModuleKind>{ModuleKind::sensors};
        auto app = f.make(options);
        app->relayoutMenuBar();
        app->applyConditions({.isSessionActive = true});
        EXPECT_TRUE(app->store().demandFor(ModuleID::cpu).contains(Demand::gpuUsage));

        // Each batch goes to the store through ingest and to the controller through handle. The
        // expectations below read both the model and the store's demand.
        sampling::SampleBatch batch;
        batch.timestamp = std::chrono::system_clock::now();
        batch.expectedInterval = 2;
        batch.gpu = sampling::GPUSample{};
        // Only the model name marks a processor as found; an empty GPUSample counts as none.
        if (found) batch.gpu->model = "Integrated Graphics";
        app->store().ingest(batch);
        app->handle(batch);
        EXPECT_EQ(offersGPU(&app->model().gpu), found);
        // Once a GPU sample has been handled, the demand for GPU usage is gone, whatever the
        // sample said.
        EXPECT_FALSE(app->store().demandFor(ModuleID::cpu).contains(Demand::gpuUsage)) << "asked once";
    }
    // Sensors off: nothing asks, until the settings window opens, whose CPU & GPU page offers the
    // GPU by what the first GPU sample tells.
    AppFixture f;
    LaunchOptions options;
    options.modules = std::vector<ModuleKind>{ModuleKind::memory};
    // Only the memory module is shown, so neither sensors nor CPU & GPU asks for GPU usage until
    // settings open.
    auto app = f.make(options);
    app->relayoutMenuBar();
    app->applyConditions({.isSessionActive = true});
    EXPECT_FALSE(app->store().demandFor(ModuleID::cpu).contains(Demand::gpuUsage));
    app->openSettings();
    ASSERT_NE(app->settingsWindow().window(), nullptr);
    EXPECT_TRUE(app->store().demandFor(ModuleID::cpu).contains(Demand::gpuUsage));
    sampling::SampleBatch batch;
    batch.timestamp = std::chrono::system_clock::now();
    batch.expectedInterval = 2;
    batch.gpu = sampling::GPUSample{};
    app->store().ingest(batch);
    app->handle(batch);
    EXPECT_FALSE(offersGPU(&app->model().gpu));
    EXPECT_FALSE(app->store().demandFor(ModuleID::cpu).contains(Demand::gpuUsage)) << "asked once";
    // Closing the window and processing events lets it go while the controller still exists.
    app->settingsWindow().window()->close();
    testing::processEvents();
}

// Moving from the CPU dropdown to the memory dropdown moves detail demand and clears the CPU's
// long-range chart requests and side panel. The process list is kept.
TEST(AppControllerTests, SwitchingTheDropdownMovesDetailAndClearsTheOldOnesChartAndPanel) {
    AppFixture f;
    LaunchOptions options;
    options.modules = std::vector<ModuleKind>{ModuleKind::cpu, ModuleKind::memory};
    auto app = f.make(options);
    app->start();
    // Finds the entry that shows exactly the one module.
    auto itemOf = [&](ModuleKind kind) {
        for (const MenuBarController::Entry& entry : app->menuBar().entries())
            if (entry.modules == std::vector<ModuleKind>{kind}) return entry.item;
        // Returned when no entry shows exactly that module.
        return StatusItemID{0};
    };
    app->togglePopover(ModuleKind::cpu, itemOf(ModuleKind::cpu), std::nullopt);
    ASSERT_EQ(app->popovers().openKind(), ModuleKind::cpu);
    EXPECT_TRUE(app->store().demandFor(ModuleID::cpu).contains(Demand::detail));
    // What the CPU dropdown left behind: its process list, a long-range chart and a side panel.
    app->model().cpu.setProcesses(std::make_shared<const std::vector<ProcessUsage>>(1));
    // Asks for seven days of the cpu.user series, which leaves a request for the switch to clear.
    app->model().diskHistory.select(LongHistoryRange::sevenDays, "cpu", {"cpu.user"});
    ASSERT_FALSE(app->model().diskHistory.requests().empty());
    // Shows a side panel beside the open dropdown with a factory for fixed content, so the switch
    // has a shown panel to close.
    app->sidePanel().show(*app->popovers().popover(), std::nullopt, std::nullopt, "panel", {},
                          [](double) { return std::make_unique<testing::FixedContent>(200); });
    ASSERT_TRUE(app->sidePanel().shownID.has_value());

    app->togglePopover(ModuleKind::memory, itemOf(ModuleKind::memory), std::nullopt);
    ASSERT_EQ(app->popovers().openKind(), ModuleKind::memory);
    EXPECT_TRUE(app->store().demandFor(ModuleID::memory).contains(Demand::detail));
    EXPECT_FALSE(app->store().demandFor(ModuleID::cpu).contains(Demand::detail));
    // The process list stays: the CPU dropdown opened again draws it until its first pass.
    EXPECT_NE(app->model().cpu.processes(), nullptr);
    EXPECT_TRUE(app->model().diskHistory.requests().empty());
    EXPECT_FALSE(app->sidePanel().shownID.has_value());
    // Closing the dropdown drops memory's detail demand as well.
    app->popovers().close();
    EXPECT_FALSE(app->store().demandFor(ModuleID::memory).contains(Demand::detail));
    app->shutdown();
    // The closed dropdown's queued refreshes read the model: they run before it goes.
    testing::processEvents();
}

// savedSeriesToRead names the saved series the controller asks to read from disk. Its answer
// depends on the open dropdown, that dropdown's range and the sensors history panel's row and
// range.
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
    // Traced through the cases: the CPU at hour also asks for the GPU's series, and live asks for
    // nothing. The panel row only counts while the sensors dropdown is open. The row's name is
    // prefixed with sensors and folded to lower case, and a name with a space is no series. A ring
    // already full for the range needs no read.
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
        // Closing first means a row from an earlier case cannot linger; hovering the row opens the
        // panel for this case's row.
        app->model().sensors.closeHistoryPanel();
        if (c.panelRow) app->model().sensors.rowHover(*c.panelRow, true, std::nullopt);
        ASSERT_EQ(app->model().sensors.historyPanelRowID(), c.panelRow);
        app->model().sensors.setHistoryPanelRange(c.panelRange);
        // Only the open dropdown and its range are set; every other input keeps its default.
        DemandInputs inputs;
        inputs.openPopover = c.open;
        inputs.openPopoverRange = c.range;
        EXPECT_EQ(app->diskHistory().savedSeriesToRead(inputs), c.expected);
    }
}

// The window's background lightness is compared with 128, the middle of QColor's lightness range
// of 0 to 255. It is above for light and below for dark.
TEST(AppControllerTests, DarkAppearanceReachesAnOpenSettingsWindow) {
    AppFixture f;
    auto app = f.make();
    app->model().preferences.setAppearance(AppearancePreference::light);
    app->preferencesDidChange(StoredPreferences::snapshot(app->model().preferences));
    app->openSettings();
    ASSERT_NE(app->settingsWindow().window(), nullptr);
    const QWidget& window = *app->settingsWindow().window();
    // The window was opened after light was applied; the dark change below reaches the window
    // already open.
    EXPECT_GT(window.palette().color(QPalette::Window).lightness(), 128);
    app->model().preferences.setAppearance(AppearancePreference::dark);
    app->preferencesDidChange(StoredPreferences::snapshot(app->model().preferences));
    EXPECT_LT(window.palette().color(QPalette::Window).lightness(), 128);
    app->settingsWindow().window()->close();
    testing::processEvents();
}

// Opening preferences for a module shows that module's pane, titled by the module's name. Opening
// with no module shows General.
TEST(AppControllerTests, OpenPreferencesShowsTheModulesPageOrGeneralAndAChangeIsSaved) {
    AppFixture f;
    auto app = f.make();
    app->actions().openPreferences(ModuleKind::network);
    SettingsWindow* window = app->settingsWindow().window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Network — Varnel Zuvuz"));
    EXPECT_EQ(window->view().windowModel().shownPane(), PreferencesPane::module(ModuleKind::network));
    // A page writes the live preferences; the application persists them like any change.
    ModulePaneModel(ModuleKind::network, app->model()).edit([](ModuleSettings& s) {
        s.showsProcesses = false;
    });
    app->preferencesDidChange(StoredPreferences::snapshot(app->model().preferences));
    PreferencesViewModel reloaded;
    ASSERT_TRUE(StoredPreferences::load(f.defaults, reloaded));
    EXPECT_FALSE(reloaded.settings(ModuleKind::network).showsProcesses);
    // Closing and processing events lets this window go before the next open makes a new one.
    window->close();
    testing::processEvents();
    app->actions().openPreferences(std::nullopt);
    ASSERT_NE(app->settingsWindow().window(), nullptr);
    EXPECT_EQ(app->settingsWindow().window()->windowTitle(), QStringLiteral("General — Varnel Zuvuz"));
    app->settingsWindow().window()->close();
    testing::processEvents();
}

TEST(AppControllerTests, AChoiceMadeJustBeforeTheQuitIsSaved) {
    AppFixture f;
    auto app = f.make();
    // Started, so the change's delivery is posted to the event loop rather than run at once.
    app->start();
    // The change's delivery is posted to the event loop, which the quit ends before it runs.
    ModulePaneModel(ModuleKind::memory, app->model()).edit([](ModuleSettings& s) {
        s.showsProcesses = true;
    });
    // Shutdown saves the pending change although its posted delivery never ran. The reloaded
    // defaults show it.
    app->shutdown();
    PreferencesViewModel reloaded;
    ASSERT_TRUE(StoredPreferences::load(f.defaults, reloaded));
    EXPECT_TRUE(reloaded.settings(ModuleKind::memory).showsProcesses);
    // Lets the work posted during the edit run while the controller still exists.
    testing::processEvents();
}

// A measurement run that keeps its disk history in a folder of its own.
struct HistoryRun : AppFixture {
    // Named by the process id, so concurrent test processes keep separate folders.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("varnel-app-history-" + std::to_string(::getpid()));
    // The error_code overload of remove_all does not throw, so a failed removal cannot throw out
    // of the destructor.
    ~HistoryRun() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Turns disk history on and points it at the fixture's folder.
    LaunchOptions options() const {
        LaunchOptions options;
        options.diskHistory = true;
        options.diskHistoryDirectory = folder.string();
        return options;
    }
};

// A write happens only on going away: a lock, the session resigning, or the display sleeping.
// Going further away while already away writes nothing, and neither does coming back. Low power
// mode or a low battery alone does not count as away.
TEST(AppControllerTests, GoingAwayWritesTheDiskHistoryOnceAndComingBackWritesNothing) {
    HistoryRun f;
    auto app = f.make(f.options());
    DiskHistory* history = app->diskHistory().history();
    ASSERT_NE(history, nullptr);
    // Only the session flag is set; every other condition keeps its default.
    const SamplingConditions present{.isSessionActive = true};
    app->applyConditions(present);

    struct Step {
        std::string name;
        SamplingConditions next;
        bool writes;
    };
    const std::vector<Step> steps{
        {"lock", {.isScreenLocked = true, .isSessionActive = true}, true},
        {"lock again", {.isScreenLocked = true, .isSessionActive = true}, false},
        {"display sleeps while locked",
         {.isDisplayAsleep = true, .isScreenLocked = true, .isSessionActive = true},
         false},
        {"unlock with the display asleep", {.isDisplayAsleep = true, .isSessionActive = true}, false},
        {"back", present, false},
        {"low power alone", {.isSessionActive = true, .isLowPowerMode = true}, false},
        {"battery low alone", {.isSessionActive = true, .isBatteryLow = true}, false},
        {"session resigns", {.isSessionActive = false}, true},
        {"session back", present, false},
        {"display sleeps", {.isDisplayAsleep = true, .isSessionActive = true}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // One pending quarter hour: a write takes it, anything else leaves it.
        history->record(WeatherObservation{
            "place", std::chrono::system_clock::now(), {{WeatherObservationVariable::temperature, 20.0}}});
        ASSERT_EQ(history->pendingBuckets(), 1);
        app->applyConditions(step.next);
        // The controller keeps the conditions exactly as applied at each step.
        EXPECT_EQ(app->conditions(), step.next);
        EXPECT_EQ(history->pendingBuckets(), step.writes ? 0 : 1);
    }
}

// Shutdown takes the pending quarter hour; waitForWrites gives the write up to thirty seconds to
// reach the folder.
TEST(AppControllerTests, QuitWritesTheDiskHistoryAndLaterWorkDoesNothing) {
    HistoryRun f;
    auto app = f.make(f.options());
    DiskHistory* history = app->diskHistory().history();
    ASSERT_NE(history, nullptr);
    history->record(WeatherObservation{
        "place", std::chrono::system_clock::now(), {{WeatherObservationVariable::temperature, 20.0}}});
    app->shutdown();
    EXPECT_EQ(history->pendingBuckets(), 0);
    // Shutdown waits a while for the write, so the process may end right after it; on a loaded
    // machine the wait can run out first, so the test gives the write longer before it looks.
    EXPECT_TRUE(app->diskHistory().waitForWrites(std::chrono::seconds(30)));
    // Counts regular files anywhere under the folder, since the history may keep its files in
    // subfolders.
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(f.folder))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_GE(files, 1);
    // After shutdown nothing reacts: no write on going away, no relayout, no demand.
    history->record(WeatherObservation{
        "place", std::chrono::system_clock::now(), {{WeatherObservationVariable::temperature, 21.0}}});
    // Neither going away nor sleep writes after shutdown, so the quarter hour recorded just before
    // stays pending.
    app->applyConditions({.isScreenLocked = true, .isSessionActive = true});
    app->systemWillSleep();
    EXPECT_EQ(history->pendingBuckets(), 1);
}

// Whether any status item has been drawn: given the contents of a layer.
bool anyItemDrawn(AppController& app) {
    // Sums the content counts of the bar items behind the entries; an entry whose item the host's
    // bar does not know adds nothing.
    int sets = 0;
    for (const MenuBarController::Entry& entry : app.menuBar().entries())
        if (const StatusBarModel::Item* item = app.host().bar().item(entry.item)) sets += item->contentSets;
    return sets > 0;
}

// No item is drawn before the first batch. While away, a rebuild makes new items without drawing
// them. Once present after a batch, a rebuild draws.
TEST(AppControllerTests, ItemsAreDrawnOnlyAfterTheFirstBatchAndWhilePresent) {
    AppFixture f;
    LaunchOptions options;
    options.modules = std::vector<ModuleKind>{ModuleKind::cpu, ModuleKind::memory};
    auto app = f.make(options);
    app->applyConditions({.isSessionActive = true});

    app->relayoutMenuBar();
    ASSERT_EQ(app->menuBar().entries().size(), 2u);
    EXPECT_FALSE(anyItemDrawn(*app)) << "drawn before the first batch";

    // Away: a rebuild (another bar mode) makes new items but draws none of them.
    sampling::SampleBatch batch;
    batch.timestamp = std::chrono::system_clock::now();
    batch.expectedInterval = 2;
    // Only the store receives the batch here; the test expects that to be enough for the rebuild
    // while present to draw.
    app->store().ingest(batch);
    app->applyConditions({.isScreenLocked = true, .isSessionActive = true});
    app->model().preferences.setBarMode(BarMode::combined);
    app->preferencesDidChange(StoredPreferences::snapshot(app->model().preferences));
    ASSERT_EQ(app->menuBar().entries().size(), 1u);
    EXPECT_FALSE(anyItemDrawn(*app)) << "drawn while away";

    // Present after the first batch: a rebuild draws.
    app->applyConditions({.isSessionActive = true});
    app->model().preferences.setBarMode(BarMode::perModule);
    app->preferencesDidChange(StoredPreferences::snapshot(app->model().preferences));
    ASSERT_EQ(app->menuBar().entries().size(), 2u);
    EXPECT_TRUE(anyItemDrawn(*app));
}

// Stands in for the application's updates behind the gate: each step the application takes is
// recorded in order, and the dot's change is the test's to call.
class RecordingUpdates final : public ApplicationUpdates {
public:
    // Builds the base with an environment that has no bundle, no defaults, no probes and default
    // diagnostics, and is neither a measurement run nor run as root. The prefix lets a shared list
    // tell these steps from those of other parts.
    RecordingUpdates(Executor& main, UpdatesViewModel& model, PreferencesViewModel& preferences,
                     std::vector<std::string>& steps, std::string prefix = {})
        : ApplicationUpdates(Environment{.bundle = {},
                                         .bundleFolder = {},
                                         .info = {},
                                         .main = main,
                                         .defaults = nullptr,
                                         .model = model,
                                         .preferences = preferences,
                                         .isMeasurement = false,
                                         .runsAsRoot = false,
                                         .home = {},
                                         .arguments = {},
                                         .caFile = std::nullopt,
                                         .diagnostics = Diagnostics(),
                                         .probes = nullptr}),
          steps_(steps),
          prefix_(std::move(prefix)) {}

    // What externalDeadline returns; the test sets it to check the schedule the sampling engine
    // reports.
    std::optional<ExternalDeadline> deadline;

    // The dot callback start received, kept so the test can announce a change of the dot itself.
    std::function<void()> dotChanged;

    // The second callback is not kept; only the dot's change is driven by tests.
    void start(std::function<void()> dot, std::function<void()>) override {
        record("start");
        dotChanged = std::move(dot);
    }
    // Always true, so the controller takes every path it keeps for updates.
    bool offersUpdates() const override { return true; }
    std::optional<ExternalDeadline> externalDeadline() const override { return deadline; }
    void runDueWork() override { record("runDueWork"); }
    void setConditions(const SamplingConditions&) override { record("setConditions"); }
    void systemDidWake() override { record("systemDidWake"); }
    void popoverDidOpen() override { record("popoverDidOpen"); }
    void repairLoginItemAfterUpdate(LoginItemService&) override { record("repairLoginItem"); }
    void recordLoginItemState(bool) override { record("recordLoginItem"); }
    void installAtQuit() override { record("installAtQuit"); }

private:
    void record(const char* step) { steps_.push_back(prefix_ + step); }

    std::vector<std::string>& steps_;
    std::string prefix_;
};

struct UpdatesRun : AppFixture {
    UpdatesViewModel model;
    PreferencesViewModel preferences;
    std::vector<std::string> steps;
    // Set by the factory while the controller is built. The controller owns the object, so the
    // pointer is only valid while that controller lives.
    RecordingUpdates* updates = nullptr;

    /// A measurement run (one CPU item, present) unless `ordinary`.
    std::unique_ptr<AppController> make(bool ordinary = false) {
        LaunchOptions options;
        if (!ordinary) {
            options.modules = std::vector<ModuleKind>{ModuleKind::cpu};
            // Forcing the session active means the measurement run counts as present from its
            // start.
            options.forcedConditions = SamplingConditions{.isSessionActive = true};
        }
        auto app = std::make_unique<AppController>(
            std::move(options), main, makeLinuxDesktop({workspace, distributed, process}), &defaults,
            AppBundle{}, [this]() -> std::unique_ptr<ApplicationUpdates> {
                auto made = std::make_unique<RecordingUpdates>(main, model, preferences, steps);
                updates = made.get();
                return made;
            });
        // No sampling, so only the steps the test drives reach the updates.
        app->startsSampling = false;
        return app;
    }
    // Returns the steps since the last call and empties the list, so each case sees only its own
    // steps.
    std::vector<std::string> take() { return std::exchange(steps, {}); }
};

TEST(AppControllerTests, TheUpdateStepsComeInTheApplicationsOrder) {
    UpdatesRun f;
    auto app = f.make(true);
    // The factory has already run inside the constructor.
    ASSERT_NE(f.updates, nullptr);
    app->start();
    // Start begins the updates, hands them the conditions, then repairs and records the login
    // item, in that order.
    EXPECT_EQ(f.take(),
              (std::vector<std::string>{"start", "setConditions", "repairLoginItem", "recordLoginItem"}));

    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"wake", [&] { app->systemDidWake(); }, {"systemDidWake"}},
        {"a dropdown opens", [&] { app->popoverDidChange(ModuleKind::cpu); }, {"popoverDidOpen"}},
        {"the dropdown closes", [&] { app->popoverDidChange(std::nullopt); }, {}},
        {"the deadline is due", [&] { app->sampling().onExternalDeadline(); }, {"runDueWork"}},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(f.take(), c.steps) << c.name;
    }
    // The conditions reach the updates after every other part.
    app->applyConditions({.isSessionActive = true, .isLowPowerMode = true});
    EXPECT_EQ(f.take(), std::vector<std::string>{"setConditions"});

    // The earliest wish is the engine's answer: the updates' when theirs comes first.
    f.updates->deadline = ExternalDeadline{ContinuousInstant{}, std::chrono::seconds(1)};
    // The updates' deadline lies at a default-constructed instant, which the test expects the
    // engine to return as the earliest wish.
    EXPECT_EQ(app->sampling().externalSchedule(), f.updates->deadline);

    // A downloaded update installs as the shutdown's last step; nothing follows.
    app->shutdown();
    EXPECT_EQ(f.take(), std::vector<std::string>{"installAtQuit"});
    // After shutdown, neither wake nor new conditions reaches the updates.
    app->systemDidWake();
    app->applyConditions({.isSessionActive = true});
    EXPECT_TRUE(f.take().empty());
}

// A quit for an update's install ends the settings store's waits before the shutdown's last try,
// as the event loop's end does: the writer, waiting in the store for a settings lock another
// process holds (here: to set a damaged file aside), leaves it at once, and the shutdown itself
// makes the last try before the install, rather than giving up on the writer after its patience.
TEST(AppControllerTests, AnInstallsQuitEndsTheSettingsWritersWaitBeforeTheLastTry) {
    UpdatesRun f;
    std::mutex mutex;
    std::condition_variable changed;
    // Set by the shutdown's end of the settings waits, under the mutex, and read by patient tries
    // as their wake condition.
    bool ended = false;
    struct Try {
        bool patient;
        std::thread::id thread;
    };
    std::vector<Try> tries;
    AppController::Parts parts;
    // Stands in for the store ending its waits: it sets the flag and wakes every try waiting on
    // the condition variable.
    parts.endSettingsWaits = [&] {
        const std::lock_guard guard(mutex);
        ended = true;
        changed.notify_all();
    };
    // Each try is recorded with its patience and thread. Every try reports itself deferred and
    // returns no recovery, so nothing is ever set aside.
    parts.setAsideDamagedSettings = [&](bool patient, bool& deferred) -> std::optional<DefaultsRecovery> {
        std::unique_lock guard(mutex);
        tries.push_back({patient, std::this_thread::get_id()});
        changed.notify_all();
        // The store's wait for the lock, until its waits are ended (at most 30 s, so that the test
        // ends without them).
        if (patient) changed.wait_for(guard, 30s, [&] { return ended; });
        deferred = true;
        return std::nullopt;
    };
    auto app = std::make_unique<AppController>(
        LaunchOptions{}, f.main, makeLinuxDesktop({f.workspace, f.distributed, f.process}), &f.defaults,
        AppBundle{},
        [&f]() -> std::unique_ptr<ApplicationUpdates> {
            auto made = std::make_unique<RecordingUpdates>(f.main, f.model, f.preferences, f.steps);
            f.updates = made.get();
            return made;
        },
        std::move(parts));
    app->startsSampling = false;
    // Replaces the quit action with one that does nothing, so quitThen runs the quit's path
    // without its usual effect.
    app->quit = [] {};
    ASSERT_NE(f.updates, nullptr);
    // The writer waits in the store (a write made at the start may have tried at once before it).
    std::size_t waiting = 0;
    {
        std::unique_lock guard(mutex);
        // Waits up to thirty seconds for the writer's patient try. The count then marks where
        // later tries begin, so earlier ones cannot satisfy the check.
        ASSERT_TRUE(changed.wait_for(guard, 30s, [&] {
            return std::ranges::any_of(tries, [](const Try& each) { return each.patient; });
        }));
        waiting = tries.size();
    }
    // The shutdown's own last try must come from this thread, not from the writer's.
    const std::thread::id quitting = std::this_thread::get_id();
    bool triedBeforeInstall = false;
    // The callback runs as the install's step. It looks among the later tries for one that is not
    // patient and was made on the quitting thread.
    f.updates->quitThen([&] {
        const std::lock_guard guard(mutex);
        triedBeforeInstall =
            std::any_of(tries.begin() + static_cast<std::ptrdiff_t>(waiting), tries.end(),
                        [&](const Try& each) { return !each.patient && each.thread == quitting; });
    });
    EXPECT_TRUE(triedBeforeInstall) << "the shutdown made no last try of its own: it gave up on the writer";
}

// Fan control without a controller whose steps are recorded in order.
class RecordingFanControl final : public ApplicationFanControl {
public:
    // Built on the controller's parts with no fan controller, so no helper is ever reached.
    RecordingFanControl(const Parts& parts, std::vector<std::string>& steps)
        : ApplicationFanControl(parts, nullptr), steps_(steps) {}

    void start(bool, std::function<void()>, std::function<void()>) override { record("start"); }
    void afterSensors() override { record("afterSensors"); }
    void afterBatch(const sampling::SampleBatch&) override { record("afterBatch"); }
    // Never asks for a deadline, so the updates' deadline alone decides the external schedule.
    std::optional<ExternalDeadline> nextDeadline() override { return std::nullopt; }
    void runDueWork() override { record("runDueWork"); }
    void setConditions(const SamplingConditions&) override { record("setConditions"); }
    void popoverDidOpen(bool sensorsOpen) override {
        // Tells apart a dropdown opening with the sensors module from any other.
        record(sensorsOpen ? "popoverDidOpen(sensors)" : "popoverDidOpen");
    }
    void setTemperatureUnit(TemperatureUnit) override {}
    void systemWillSleep() override { record("systemWillSleep"); }
    void systemDidWake() override { record("systemDidWake"); }
    void willTerminate() override { record("willTerminate"); }
    // Never asks for GPU usage, so this part adds no demand of its own.
    bool needsGPUUsage() const override { return false; }

private:
    void record(const char* step) { steps_.push_back(std::string("fans.") + step); }
    std::vector<std::string>& steps_;
};

// The energy counters without a helper, whose steps are recorded in order.
class RecordingEnergy final : public EnergyCountersController {
public:
    // Built from null helper pieces, the fixture's defaults and executor, a fixed version text and
    // a predicate that always answers false.
    RecordingEnergy(Executor& main, Defaults& defaults, std::vector<std::string>& steps)
        : EnergyCountersController(Parts{nullptr, nullptr, defaults, main, "2.1", [] { return false; }}),
          steps_(steps) {}

    void bind(EnergyCountersViewModel&) override { record("bind"); }
    void reregisterIfVersionChanged() override { record("reregister"); }
    void setWanted(bool) override { record("setWanted"); }
    void afterBatch(bool) override { record("afterBatch"); }
    void setConditions(const SamplingConditions&) override { record("setConditions"); }

private:
    void record(const char* step) { steps_.push_back(std::string("energy.") + step); }
    std::vector<std::string>& steps_;
};

// An ordinary run whose fan control, energy counters and updates record into one list.
struct HooksRun : AppFixture {
    UpdatesViewModel model;
    PreferencesViewModel preferences;
    std::vector<std::string> steps;

    std::unique_ptr<AppController> make() {
        AppController::Parts parts;
        // The controller calls this with the parts it built, so the recording control sits where a
        // real one would.
        parts.fanControl = [this](const ApplicationFanControl::Parts& reached) {
            return std::make_unique<RecordingFanControl>(reached, steps);
        };
        parts.energy = [this] { return std::make_unique<RecordingEnergy>(main, defaults, steps); };
        auto app = std::make_unique<AppController>(
            LaunchOptions{}, main, makeLinuxDesktop({workspace, distributed, process}), &defaults,
            AppBundle{},
            [this] {
                // The prefix sets the updates' steps apart from those of fan control and energy in
                // the one list.
                return std::make_unique<RecordingUpdates>(main, model, preferences, steps, "updates.");
            },
            std::move(parts));
        app->startsSampling = false;
        return app;
    }
    std::vector<std::string> take() { return std::exchange(steps, {}); }
};

TEST(AppControllerTests, EveryHookOfFanControlAndTheEnergyCountersComesInTheApplicationsOrder) {
    using Steps = std::vector<std::string>;
    HooksRun f;
    auto app = f.make();
    // Building the controller calls none of the three parts.
    EXPECT_TRUE(f.take().empty()) << "nothing before the start";
    app->start();
    // The energy counters bound, then re-registered; the conditions reach energy, fans and the
    // updates in that order; fan control starts after the sensors, and the demand follows it.
    const Steps started = f.take();
    // Index of the step's first occurrence, or the list's size when the step is absent.
    const auto at = [&](const std::string& step) {
        return std::find(started.begin(), started.end(), step) - started.begin();
    };
    // Checked before the lookup below, which reads the step just after fans.start.
    ASSERT_LT(at("fans.start"), static_cast<long>(started.size())) << ::testing::PrintToString(started);
    EXPECT_EQ(Steps(started.begin(), started.begin() + 3),
              (Steps{"energy.bind", "energy.reregister", "updates.start"}));
    EXPECT_LT(at("energy.setConditions"), at("fans.setConditions"));
    EXPECT_LT(at("fans.setConditions"), at("updates.setConditions"));
    EXPECT_EQ(started[static_cast<std::size_t>(at("fans.start")) + 1], "energy.setWanted")
        << ::testing::PrintToString(started);

    sampling::SampleBatch batch;
    batch.timestamp = std::chrono::system_clock::now();
    batch.expectedInterval = 2;
    // A copy of the batch that reads only the sensors' live parts; readsOnlyLiveParts must hold
    // for the case below to test that path.
    sampling::SampleBatch live = batch;
    live.liveOnly = ModuleSet{ModuleID::sensors};
    ASSERT_TRUE(live.readsOnlyLiveParts());
    // The store holds a batch before any is handled, as in a sampling pass.
    app->store().ingest(batch);

    struct Case {
        const char* name;
        std::function<void()> act;
        Steps steps;
    };
    const Case cases[] = {
        {"a batch: the editor after the sensors, energy, then fan control after the disk history",
         [&] { app->handle(batch); },
         {"fans.afterSensors", "energy.afterBatch", "fans.afterBatch"}},
        {"a live-only batch: the editor alone", [&] { app->handle(live); }, {"fans.afterSensors"}},
        {"the deadline is due: the updates before the fans",
         [&] { app->sampling().onExternalDeadline(); },
         {"updates.runDueWork", "fans.runDueWork"}},
        {"the sensors dropdown opens",
         [&] { app->popoverDidChange(ModuleKind::sensors); },
         {"fans.popoverDidOpen(sensors)", "energy.setWanted", "updates.popoverDidOpen"}},
        {"it closes",
         [&] { app->popoverDidChange(std::nullopt); },
         {"fans.popoverDidOpen", "energy.setWanted"}},
        {"new conditions",
         [&] { app->applyConditions({.isSessionActive = true, .isLowPowerMode = true}); },
         {"energy.setConditions", "fans.setConditions", "energy.setWanted", "updates.setConditions"}},
        {"the user goes away: a batch takes the same steps",
         [&] {
             // The steps caused by going away are taken and discarded, so only the batch's steps
             // are compared.
             app->applyConditions({.isScreenLocked = true, .isSessionActive = true});
             (void)f.take();
             app->handle(batch);
         },
         {"fans.afterSensors", "energy.afterBatch", "fans.afterBatch"}},
        {"sleep: fan control first", [&] { app->systemWillSleep(); }, {"fans.systemWillSleep"}},
        {"wake: after the engine and the updates",
         [&] { app->systemDidWake(); },
         {"updates.systemDidWake", "fans.systemDidWake"}},
        {"the shutdown: fan control first, the update's install last",
         [&] { app->shutdown(); },
         {"fans.willTerminate", "updates.installAtQuit"}},
        {"after it, nothing",
         [&] {
             // After shutdown, a batch, sleep and new conditions reach none of the three parts.
             app->handle(batch);
             app->systemWillSleep();
             app->applyConditions({.isSessionActive = true});
         },
         {}},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(f.take(), c.steps) << c.name;
    }
}

// While the user is present, announcing a change of the dot redraws the status item group at once.
// While away it does not. After the controller is destroyed, the kept callback does nothing.
TEST(AppControllerTests, TheUpdateDotRedrawsAtOnceOnlyWhileTheUserIsPresent) {
    UpdatesRun f;
    auto app = f.make();
    app->start();
    sampling::SampleBatch batch;
    batch.timestamp = std::chrono::system_clock::now();
    batch.expectedInterval = 2;
    app->store().ingest(batch);
    app->handle(batch);
    // Moves the manual executor on ten seconds before any draw count is read.
    f.main.advance(10s);
    ASSERT_TRUE(f.updates->dotChanged);
    StatusItemGroup& group = app->menuBar().group();

    // The update's state reaches the view model, then the dot's change is announced.
    long before = group.drawCount();
    // The state changes in the view model first and is announced afterwards, as the updates would
    // do it.
    app->model().updates.setShowsBarDot(true);
    f.updates->dotChanged();
    EXPECT_GT(group.drawCount(), before) << "not redrawn at once while present";

    app->applyConditions({.isScreenLocked = true, .isSessionActive = true});
    // After the lock, the executor is moved on again before the new baseline is taken.
    f.main.advance(10s);
    before = group.drawCount();
    app->model().updates.setShowsBarDot(false);
    f.updates->dotChanged();
    EXPECT_EQ(group.drawCount(), before) << "redrawn while away";

    // A change after the controller is gone does nothing.
    std::function<void()> dot = f.updates->dotChanged;
    app.reset();
    dot();
}

TEST(AppControllerTests, CloseCommandClosesTheSidePanelBeforeTheDropdown) {
    AppFixture f;
    LaunchOptions options;
    options.modules = std::vector<ModuleKind>{ModuleKind::cpu};
    auto app = f.make(options);
    // No pass: the dropdown shows at once, without waiting for its first figures.
    app->startsSampling = false;
    app->start();
    ASSERT_EQ(app->menuBar().entries().size(), 1u);
    // Opens the dropdown from the only entry's item with no position given.
    app->togglePopover(ModuleKind::cpu, app->menuBar().entries()[0].item, std::nullopt);
    ASSERT_EQ(app->popovers().openKind(), ModuleKind::cpu);
    QWidget* dropdown = app->popovers().popover();
    ASSERT_NE(dropdown, nullptr);
    // Shows a side panel beside the dropdown, so there are two windows the close command could
    // take.
    app->sidePanel().show(*dropdown, std::nullopt, std::nullopt, "panel", {},
                          [](double) { return std::make_unique<testing::FixedContent>(200); });
    ASSERT_NE(app->sidePanel().window(), nullptr);
    app->sidePanel().window()->activateWindow();
    // Activation goes through the event loop. The assertion confirms the panel is active before
    // the close command depends on it.
    testing::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), app->sidePanel().window());

    // With the panel active, the command closes the panel and leaves the dropdown.
    app->closeFrontWindow();
    testing::processEvents();
    EXPECT_FALSE(app->sidePanel().shownID.has_value());
    EXPECT_EQ(app->popovers().openKind(), ModuleKind::cpu) << "the dropdown stays open";

    dropdown->activateWindow();
    testing::processEvents();
    // Now the dropdown is active, so the same command closes it.
    ASSERT_EQ(QApplication::activeWindow(), dropdown);
    app->closeFrontWindow();
    testing::processEvents();
    EXPECT_EQ(app->popovers().openKind(), std::nullopt);
    app->shutdown();
    // The closed dropdown's queued refreshes read the model: they run before it goes.
    testing::processEvents();
}

// Turning off the CPU module while its dropdown is open removes its item. It also closes the
// dropdown and drops the CPU's detail demand.
TEST(AppControllerTests, LosingTheOpenDropdownsItemClosesTheDropdown) {
    AppFixture f;
    LaunchOptions options;
    options.modules = std::vector<ModuleKind>{ModuleKind::cpu, ModuleKind::memory};
    auto app = f.make(options);
    app->start();
    ASSERT_EQ(app->menuBar().entries().size(), 2u);
    app->togglePopover(ModuleKind::cpu, app->menuBar().entries()[0].item, std::nullopt);
    ASSERT_EQ(app->popovers().openKind(), ModuleKind::cpu);

    PreferencesViewModel& preferences = app->model().preferences;
    // Edits a copy of the module list and sets it back whole, then sends the change as the
    // settings window would.
    std::vector<ModuleSettings> modules = preferences.modules();
    for (ModuleSettings& module : modules)
        if (module.kind == ModuleKind::cpu) module.isEnabled = false;
    preferences.setModules(modules);
    app->preferencesDidChange(StoredPreferences::snapshot(preferences));
    EXPECT_EQ(app->menuBar().shownModules(), std::set<ModuleKind>{ModuleKind::memory});
    EXPECT_EQ(app->popovers().openKind(), std::nullopt);
    EXPECT_FALSE(app->store().demandFor(ModuleID::cpu).contains(Demand::detail));
    app->shutdown();
    // The closed dropdown's queued refreshes read the model: they run before it goes.
    testing::processEvents();
}

TEST(AppControllerTests, ExpectedDiskHistoryColumnsFollowTheSensorsFansAndClusters) {
    AppFixture f;
    LaunchOptions options;
    options.modules = std::vector<ModuleKind>{ModuleKind::sensors};
    auto app = f.make(options);
    // Renders each expected column as its id and the integer of its unit, so both must match.
    const auto names = [&] {
        std::vector<std::string> ids;
        for (const DiskHistoryFormat::Column& column : app->diskHistory().expectedHistoryColumns())
            ids.push_back(std::string(column.id.rawValue()) + " " +
                          std::to_string(static_cast<int>(column.unit)));
        return ids;
    };
    // The same integer form of a unit, with the leading space that separates it from the id.
    const auto unit = [](HistoryUnit u) { return " " + std::to_string(static_cast<int>(u)); };
    const std::string celsius = unit(HistoryUnit::celsius), rpm = unit(HistoryUnit::rpm),
                      watts = unit(HistoryUnit::watts), volts = unit(HistoryUnit::volts),
                      amperes = unit(HistoryUnit::amperes), hertz = unit(HistoryUnit::hertz);
    const std::vector<std::string> fixed{"sensors.temperature.cpu" + celsius,
                                         "sensors.temperature.gpu" + celsius,
                                         "sensors.temperature.battery" + celsius,
                                         "sensors.temperature.ssd" + celsius,
                                         "sensors.temperature.airflow" + celsius,
                                         "sensors.temperature.wifi" + celsius,
                                         "sensors.temperature.thunderboltLeft" + celsius,
                                         "sensors.temperature.thunderboltRight" + celsius};
    const std::vector<std::string> power{
        "sensors.power.system" + watts,      "sensors.power.adapter" + watts,
        "sensors.power.battery" + watts,     "sensors.power.cpu" + watts,
        "sensors.power.gpu" + watts,         "sensors.power.neuralEngine" + watts,
        "sensors.power.memory" + watts,      "sensors.power.display" + watts,
        "sensors.voltage.adapter" + volts,   "sensors.voltage.bus" + volts,
        "sensors.current.adapter" + amperes, "sensors.frequency.gpu" + hertz};
    // Series names are folded to lower case, as the day files keep them.
    const auto concat = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (auto& part : parts)
            for (std::string& name : part) {
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                all.push_back(name);
            }
        return all;
    };

    // One fan known and no cluster yet: fans 0 and 1, and the clusters P, M and E.
    app->model().sensors.setFans({SensorFanRow{.index = 0}});
    // With one known fan, the columns are the fixed temperatures, fans 0 and 1, the power figures,
    // then the P, M and E clusters.
    EXPECT_EQ(names(), concat({fixed,
                               {"sensors.fan.0" + rpm, "sensors.fan.1" + rpm},
                               power,
                               {"sensors.frequency.P" + hertz, "sensors.frequency.M" + hertz,
                                "sensors.frequency.E" + hertz}}));

    // Three fans and two known clusters.
    app->model().sensors.setFans(
        {SensorFanRow{.index = 0}, SensorFanRow{.index = 1}, SensorFanRow{.index = 2}});
    // Known clusters replace those three; the names are folded too, so P0 is expected as p0.
    app->model().sensors.setCPUFrequencies({SensorFrequencyRow{.id = "P0"}, SensorFrequencyRow{.id = "E"}});
    EXPECT_EQ(names(), concat({fixed,
                               {"sensors.fan.0" + rpm, "sensors.fan.1" + rpm, "sensors.fan.2" + rpm},
                               power,
                               {"sensors.frequency.P0" + hertz, "sensors.frequency.E" + hertz}}));

    // Sensors off: no sensor column.
    LaunchOptions without;
    without.modules = std::vector<ModuleKind>{ModuleKind::cpu};
    // A second controller from the same fixture, with only the CPU shown, expects no sensor column
    // at all.
    auto off = f.make(without);
    EXPECT_TRUE(off->diskHistory().expectedHistoryColumns().empty());
}

// The actions are copied out of the controller and work while it lives. After the reset, quit and
// openPreferences through the copy do nothing.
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

// A measurement run has no fan controller, no fan state and no curve saving. The curve editor's
// run has a controller that reaches no helper. Its state is present and off, with three factory
// curves, and enabling it neither shows control, nor opens a session, nor changes any stored
// value.
TEST(AppControllerTests, FanControlExistsOutsideMeasurementRunsAndHelperlessForTheCurveEditor) {
    AppFixture f;
    LaunchOptions measurement;
    measurement.modules = std::vector<ModuleKind>{ModuleKind::sensors};
    auto measured = f.make(measurement);
    measured->startsSampling = false;
    measured->start();
    EXPECT_EQ(measured->fanControl().controller(), nullptr);
    EXPECT_EQ(measured->model().fanControl.state(), std::nullopt);
    // Saving a curve fails without a controller.
    EXPECT_FALSE(measured->model().fanControl.actions().saveCurve({{50, 0}, {90, 1}}, std::nullopt));
    measured.reset();

    // The curve editor's run: a controller that reaches no helper, on settings in memory only, so
    // switching it on changes nothing stored and never turns fan control on.
    LaunchOptions editor;
    editor.openPopover = ModuleKind::sensors;
    editor.openCurveEditor = LaunchOptions::CurveEditorRequest::stayOpen();
    // A copy of the stored values, compared after enabling to show the editor's run kept its
    // settings in memory.
    const DefaultsDictionary before = f.defaults.dictionaryRepresentation();
    auto app = f.make(editor);
    app->startsSampling = false;
    app->start();
    ASSERT_NE(app->fanControl().controller(), nullptr);
    FanControlViewModel& model = app->model().fanControl;
    ASSERT_TRUE(model.state().has_value());
    EXPECT_FALSE(model.state()->isOn());
    EXPECT_EQ(model.factoryCurves().size(), 3u);
    model.actions().setEnabled(true);
    EXPECT_FALSE(model.state()->showsControl());
    EXPECT_FALSE(app->fanControl().controller()->hasSession());
    EXPECT_EQ(f.defaults.dictionaryRepresentation(), before);

    // The curve editor's side panel being shown asks the sensors for live readings.
    app->sidePanel().shownID = "fans.curveEditor";
    // Setting shownID directly does not announce it, so onChange is called by hand after each
    // change.
    app->sidePanel().onChange();
    EXPECT_TRUE(app->fanControl().link().isOpen());
    app->sidePanel().shownID.reset();
    app->sidePanel().onChange();
    EXPECT_FALSE(app->fanControl().link().isOpen());
    // Closing the curve editor's panel also clears the curve temperature.
    EXPECT_EQ(model.curveTemperature(), std::nullopt);
}

TEST(AppControllerTests, AnOrdinaryRunBindsFanControlAndEndsItFirst) {
    AppFixture f;
    auto app = f.make();
    app->startsSampling = false;
    app->start();
    // Ordinary runs always get a controller, even where the machine offers no fan control.
    ASSERT_NE(app->fanControl().controller(), nullptr);
    // This machine has no fan a driver of the allow-list drives (or no fan at all): fan control is
    // not offered.
    ASSERT_TRUE(app->model().fanControl.state().has_value());
    EXPECT_TRUE(app->model().fanControl.state()->notOfferedReason().has_value());
    // The sensors model points at the same fan control model the controller fills.
    EXPECT_EQ(app->model().sensors.fanControl(), &app->model().fanControl);
    app->shutdown();
    // After shutdown the actions no longer save a curve.
    EXPECT_FALSE(app->model().fanControl.actions().saveCurve({{50, 0}, {90, 1}}, std::nullopt));
}

}  // namespace app_controller_tests
}  // namespace varnel
