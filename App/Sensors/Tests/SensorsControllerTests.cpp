/*
 * Tests SensorsController against a recording engine with a real MetricsStore, a manual main
 * executor and a real DashboardModel. A table checks how settings, visibility, hidden rows, fan
 * detail, the curve editor, low power and GPU presence turn into the visible demand, the optional
 * unseen demand, the background flag and the store's demand. Other tests check that apply
 * registers once, configures only on change and clears everything when disabled. They also check
 * that model changes reach the controller through the main executor. The rest feed sample batches
 * through handle and check the dashboard rows, fan callbacks, histories, notices and change
 * announcements that result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include "App/Sensors/SensorsController.h"

#include <any>

#include "Foundation/ManualExecutor.h"
#include "Foundation/Observation.h"
#include "Sensors/Access/SensorsPass.h"
#include "Sensors/Access/SensorsPassDemand.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace sensors_controller_tests {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using PR = SensorsDemand::PowerReading;
using CPU = SensorsDemand::CPUPerformance;
using Fans = SensorsDemand::FanDetail;

// Records what the controller asks of the engine; its store is a real one.
struct RecordingEngine final : SensorsEngine {
    // A real store, so that demandFor and extensionHistories show exactly what the controller
    // wrote.
    MetricsStore metrics;
    int registrations = 0;
    int suspensions = 0;
    // Each configureExtension call is appended in order; tests compare the last entry, or compare
    // the count to show that an apply changed nothing.
    std::vector<ExtensionConfiguration> configurations;

    void registerExtension(SamplingExtensionFactory) override { ++registrations; }
    void configureExtension(ExtensionConfiguration configuration) override {
        configurations.push_back(std::move(configuration));
    }
    void suspendExtension() override { ++suspensions; }
    MetricsStore& store() override { return metrics; }

    /// The last configuration as a pass demand (a plain demand has no unseen part).
    std::optional<SensorsPassDemand> lastConfiguration() const {
        // No configuration yet gives nullopt, which fails the ASSERT in the table test.
        if (configurations.empty()) return std::nullopt;
        // A plain SensorsDemand is turned into a pass demand with no unseen part, so each case
        // compares a single shape whichever type was sent.
        if (const auto* demand = std::any_cast<SensorsDemand>(&configurations.back()))
            return SensorsPassDemand{*demand, std::nullopt};
        if (const auto* pass = std::any_cast<SensorsPassDemand>(&configurations.back())) return *pass;
        // Any other type held in the std::any also gives nullopt.
        return std::nullopt;
    }
};

// Turns the module on with the menu bar showing the CPU temperature and fans, and CPU performance
// shown in both places. The hid source is disabled, which is why demandOf puts {hid} in every
// expected demand.
SensorsSettings enabledSettings() {
    SensorsSettings settings;
    settings.isEnabled = true;
    settings.barReadings.temperatures = {SensorTemperatureKind::cpu};
    settings.barReadings.fans = true;
    settings.showsCPUPerformance = true;
    settings.cpuModuleShowsCPUPerformance = true;
    settings.disabledSources = {SensorSource::hid};
    return settings;
}

// The members are declared in this order so that main, dashboard and engine exist before the
// controller takes references to them. The controller starts from default settings. Its provider
// factory returns nullptr, but RecordingEngine::registerExtension only counts and never calls it.
struct Controller {
    ManualExecutor main;
    DashboardModel dashboard;
    RecordingEngine engine;
    SensorsController controller{SensorsSettings{}, dashboard, engine, main, [] { return nullptr; }};
};

// Returns every sensor group except those listed; groupsBut({}) is all groups, and
// groupsBut({SensorGroup::ssd}) is all groups but ssd.
std::set<SensorGroup> groupsBut(std::initializer_list<SensorGroup> left) {
    std::set<SensorGroup> groups(allSensorGroups.begin(), allSensorGroups.end());
    for (SensorGroup group : left)
        groups.erase(group);
    return groups;
}

// Returns every power reading except those listed, built the same way as groupsBut.
std::set<PR> powerBut(std::initializer_list<PR> left) {
    std::set<PR> power(allPowerReadings.begin(), allPowerReadings.end());
    for (PR reading : left)
        power.erase(reading);
    return power;
}

// Builds an expected demand in the constructor's argument order. The fourth argument is fixed at
// false and the disabled sources at {hid}, to match enabledSettings.
SensorsDemand demandOf(std::set<SensorGroup> groups, Fans fans, std::set<PR> power, CPU cpu, bool estimate,
                       bool gpu, bool others = false, bool constrained = false) {
    return SensorsDemand(std::move(groups), others, fans, false, std::move(power), cpu, estimate, gpu,
                         constrained, {SensorSource::hid});
}

TEST(SensorsControllerTests, DemandFormingTable) {
    const SensorsVisibility nothing;
    const SensorsVisibility bar{.menuBar = true};
    const SensorsVisibility popover{.popover = true};
    const SensorsVisibility cpuPopover{.cpuPopover = true};
    // Rows hidden in the dropdown case. That case expects the cpu group to stay even though
    // temperature.cpu is hidden, while the ssd group and display power drop out and the GPU flag
    // is off.
    const SensorsController::Hidden hiddenRows{"temperature.cpu", "temperature.ssd", "frequency.gpu",
                                               "power.gpu", "power.display"};
    // With nothing visible and background history kept, the demand reads every group and every
    // power reading, plus fan speed and the estimate, but not the GPU.
    const SensorsDemand background =
        demandOf(groupsBut({}), Fans::speed, powerBut({}), CPU::none, true, false);
    // The demand formed when nothing needs reading: empty apart from the disabled hid source.
    SensorsDemand nothingRead;
    nothingRead.disabledSources = {SensorSource::hid};
    // The menu bar in enabledSettings shows only the CPU temperature and fans, so only the cpu
    // group and fan speed are read.
    const SensorsDemand barDemand = demandOf({SensorGroup::cpu}, Fans::speed, {}, CPU::none, false, false);

    struct Case {
        const char* what;
        SensorsVisibility visibility;
        bool enabled = true;
        bool keepsBackground = false;
        SensorsController::Hidden hidden{};
        std::optional<Fans> fanDetail{};
        bool curveEditor = false;
        bool othersExpanded = false;
        bool lowPower = false;
        bool cpuModuleShowsPerformance = true;
        /// The GPU reader sampled and found no graphics processor.
        bool noGPU = false;
        // The expected outputs follow: visible and unseen demands, the background flag, and the
        // sensors demand recorded in the store; Demand{a, b} holds both kinds.
        SensorsDemand visible{};
        std::optional<SensorsDemand> unseen{};
        bool readsInBackground = false;
        Demand store{};
    };
    SensorsDemand barWithFullFans = barDemand;
    barWithFullFans.fans = Fans::full;
    SensorsDemand backgroundWithFullFans = background;
    backgroundWithFullFans.fans = Fans::full;
    SensorsDemand constrainedBar = barDemand;
    constrainedBar.isPowerConstrained = true;
    // With the menu bar reading cpu, the unseen read covers every other group and all power, with
    // no fans. It carries the estimate, and it is power constrained because low power mode is on
    // in that case.
    SensorsDemand constrainedUnseen = demandOf(groupsBut({SensorGroup::cpu}), Fans::none, powerBut({}),
                                               CPU::none, true, false, false, true);

    const Case cases[] = {
        {.what = "nothing visible, no background history", .visibility = nothing, .visible = nothingRead},
        {.what = "only the curve editor",
         .visibility = nothing,
         .curveEditor = true,
         .visible = nothingRead,
         .store = Demand::live},
        {.what = "nothing visible reads the background demand",
         .visibility = nothing,
         .keepsBackground = true,
         .visible = background,
         .readsInBackground = true,
         .store = Demand::background},
        {.what = "fan detail joins the background demand, live while the curve editor is open",
         .visibility = nothing,
         .keepsBackground = true,
         .fanDetail = Fans::full,
         .curveEditor = true,
         .visible = backgroundWithFullFans,
         .readsInBackground = true,
         .store = Demand{Demand::background, Demand::live}},
        {.what = "fan detail alone is dropped without background history",
         .visibility = nothing,
         .fanDetail = Fans::full,
         .visible = nothingRead},
        {.what = "menu bar", .visibility = bar, .visible = barDemand, .store = Demand::menuBar},
        {.what = "menu bar with fan detail",
         .visibility = bar,
         .fanDetail = Fans::full,
         .visible = barWithFullFans,
         .store = Demand::menuBar},
        {.what = "menu bar with background history reads the rest unseen, power constrained",
         .visibility = bar,
         .keepsBackground = true,
         .lowPower = true,
         .visible = constrainedBar,
         .unseen = constrainedUnseen,
         .store = Demand{Demand::menuBar, Demand::background}},
        {.what = "dropdown with hidden rows: cpu stays, GPU performance goes, nothing unseen is left",
         .visibility = popover,
         .keepsBackground = true,
         .hidden = hiddenRows,
         .othersExpanded = true,
         .visible = demandOf(groupsBut({SensorGroup::ssd}), Fans::speed, powerBut({PR::display}), CPU::detail,
                             false, false, true),
         .store = Demand::detail},
        {.what = "CPU dropdown",
         .visibility = cpuPopover,
         .cpuModuleShowsPerformance = false,
         .visible = demandOf({SensorGroup::gpu}, Fans::none, {}, CPU::none, false, true),
         .store = Demand::detail},
        {.what = "CPU and sensors dropdowns without a GPU: no GPU frequency and power",
         .visibility = {.popover = true, .cpuPopover = true},
         .cpuModuleShowsPerformance = false,
         .noGPU = true,
         .visible = demandOf(groupsBut({}), Fans::speed, powerBut({}), CPU::detail, false, false),
         .store = Demand::detail},
        {.what = "module off: nothing, not even the curve editor's live demand",
         .visibility = {.menuBar = true, .popover = true, .cpuPopover = true},
         .enabled = false,
         .keepsBackground = true,
         .fanDetail = Fans::full,
         .curveEditor = true},
    };
    // Each case builds a fresh fixture, so no configuration from an earlier case is counted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Controller t;
        SensorsSettings settings = enabledSettings();
        settings.isEnabled = c.enabled;
        // Background history is kept only when the module is on, so the module-off case never has
        // it.
        settings.keepsBackgroundHistory = c.enabled && c.keepsBackground;
        settings.cpuModuleShowsCPUPerformance = c.cpuModuleShowsPerformance;
        // All inputs are set before apply and setVisibility, which form the demand that is
        // checked.
        t.controller.setHiddenRowIDs(c.hidden);
        t.dashboard.sensors.setIsOthersExpanded(c.othersExpanded);
        t.controller.fanDetail = c.fanDetail;
        t.controller.curveEditorOpen = c.curveEditor;
        t.controller.conditions.isLowPowerMode = c.lowPower;
        // A GPU model that has data but no name stands for a reader that sampled and found no
        // graphics processor, as in the GPU-notice test below.
        if (c.noGPU) t.dashboard.gpu.setHasData(true);
        t.controller.apply(settings);
        t.controller.setVisibility(c.visibility);

        EXPECT_EQ(t.controller.demand(), c.visible);
        EXPECT_EQ(t.controller.unseenDemand(), c.unseen);
        EXPECT_EQ(t.controller.readsInBackground(), c.readsInBackground);
        EXPECT_EQ(t.engine.metrics.demandFor(ModuleID::sensors), c.store);
        if (c.enabled) {
            ASSERT_TRUE(t.engine.lastConfiguration().has_value());
            // The engine must receive exactly the visible and unseen parts the controller reports.
            EXPECT_EQ(*t.engine.lastConfiguration(), (SensorsPassDemand{c.visible, c.unseen}));
            // The configuration is a SensorsPassDemand only when there is an unseen part;
            // otherwise it is a plain SensorsDemand.
            EXPECT_EQ(t.engine.configurations.back().type() == typeid(SensorsPassDemand),
                      c.unseen.has_value())
                << "a pass demand only with an unseen part";
        } else {
            // A module that starts off and stays off never sends the engine a configuration.
            EXPECT_THAT(t.engine.configurations, IsEmpty()) << "never registered, never configured";
        }
    }
}

TEST(SensorsControllerTests, ApplyRegistersOnceAndDisablingClearsAndSuspends) {
    Controller t;
    // The controller was created with these same settings, yet apply still marks it applied. With
    // the module off, it neither registers nor suspends.
    t.controller.apply(t.controller.settings());
    EXPECT_TRUE(t.controller.isApplied()) << "the first apply runs even with the creation settings";
    EXPECT_EQ(t.engine.registrations, 0);
    EXPECT_EQ(t.engine.suspensions, 0);

    // Turning the module on registers the extension once and publishes CPU and GPU performance
    // entries on the dashboard.
    t.controller.apply(enabledSettings());
    EXPECT_EQ(t.engine.registrations, 1);
    ASSERT_TRUE(t.dashboard.cpu.performance().has_value());
    ASSERT_TRUE(t.dashboard.gpu.performance().has_value());
    // The count is kept so that the identical apply below can be shown to send no configuration.
    const std::size_t configured = t.engine.configurations.size();
    t.controller.apply(enabledSettings());
    EXPECT_EQ(t.engine.configurations.size(), configured) << "equal settings do nothing";

    // One history under the sensors prefix and one under another prefix. Disabling removes only
    // the sensors one.
    t.engine.metrics.recordExtensionHistory("sensors.temperature.cpu", 50, Date(100s), 1);
    t.engine.metrics.recordExtensionHistory("weather.x", 1, Date(100s), 1);
    t.dashboard.sensors.setHasData(true);
    t.dashboard.setSensorsFanFraction(0.5);
    SensorsSettings off = enabledSettings();
    off.isEnabled = false;
    // Turning the module off suspends the extension. It also clears the sensors histories, the
    // view's data, both performance entries, the fan fraction and the demand.
    t.controller.apply(off);
    EXPECT_EQ(t.engine.suspensions, 1);
    EXPECT_EQ(t.engine.metrics.extensionHistories().size(), 1U);
    EXPECT_TRUE(t.engine.metrics.extensionHistories().contains("weather.x"));
    EXPECT_FALSE(t.dashboard.sensors.hasData());
    EXPECT_FALSE(t.dashboard.cpu.performance().has_value());
    EXPECT_FALSE(t.dashboard.gpu.performance().has_value());
    EXPECT_EQ(t.dashboard.sensorsFanFraction(), std::nullopt);
    EXPECT_TRUE(t.controller.demand().isEmpty());

    t.controller.apply(enabledSettings());
    EXPECT_EQ(t.engine.registrations, 1) << "enabling again reuses the registration";
    // The off apply and the following on apply add two configurations between them.
    EXPECT_EQ(t.engine.configurations.size(), configured + 2);
}

TEST(SensorsControllerTests, ClosingTheDropdownClosesTheHistoryPanelBeforeTheDemandIsFormed) {
    Controller t;
    t.controller.apply(enabledSettings());
    t.controller.setVisibility({.popover = true});
    // Clicking a row opens its history panel; closing the dropdown must close the panel too.
    t.dashboard.sensors.rowClick("power.system");
    ASSERT_TRUE(t.dashboard.sensors.historyPanelRowID().has_value());
    t.controller.setVisibility({.menuBar = true});
    EXPECT_FALSE(t.dashboard.sensors.historyPanelRowID().has_value());
}

// A table of when the controller wants energy counters. The dropdown follows showsCPUPerformance
// and the hidden CPU power rows. The CPU dropdown follows cpuModuleShowsCPUPerformance. The menu
// bar follows barShowsCPUPower. With the module off, nothing wants them.
TEST(SensorsControllerTests, EnergyCountersTable) {
    const struct {
        const char* what;
        SensorsVisibility visibility;
        bool enabled;
        bool showsCPU;
        bool cpuModuleShowsCPU;
        bool barShowsCPUPower;
        SensorsController::Hidden hidden;
        bool wanted;
    } cases[] = {
        {"dropdown with CPU performance", {.popover = true}, true, true, false, false, {}, true},
        {"dropdown, every CPU power row hidden",
         {.popover = true},
         true,
         true,
         false,
         false,
         {"power.cpu", "power.memory"},
         false},
        {"dropdown, one CPU power row left",
         {.popover = true},
         true,
         true,
         false,
         false,
         {"power.cpu", "power.neuralEngine"},
         true},
        {"dropdown without CPU performance", {.popover = true}, true, false, true, true, {}, false},
        {"CPU dropdown with CPU performance", {.cpuPopover = true}, true, false, true, false, {}, true},
        {"menu bar showing CPU power", {.menuBar = true}, true, false, false, true, {}, true},
        {"menu bar without CPU power", {.menuBar = true}, true, true, true, false, {}, false},
        {"module off",
         {.menuBar = true, .popover = true, .cpuPopover = true},
         false,
         true,
         true,
         true,
         {},
         false},
    };
    // Hiding power.cpu and power.memory counts as hiding every CPU power row, while hiding
    // power.cpu and power.neuralEngine leaves one, so counters are still wanted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Controller t;
        SensorsSettings settings = enabledSettings();
        settings.isEnabled = c.enabled;
        settings.showsCPUPerformance = c.showsCPU;
        settings.cpuModuleShowsCPUPerformance = c.cpuModuleShowsCPU;
        settings.barShowsCPUPower = c.barShowsCPUPower;
        t.controller.setHiddenRowIDs(c.hidden);
        t.controller.apply(settings);
        t.controller.setVisibility(c.visibility);
        EXPECT_EQ(t.controller.wantsEnergyCounters(), c.wanted);
    }
}

TEST(SensorsControllerTests, ModelChangesArriveOnTheMainExecutorStoreHiddenIDsAndRefresh) {
    Controller t;
    std::vector<SensorsController::Hidden> stored;
    // Records each hidden-id set the controller passes on, so that repeated or coalesced
    // deliveries can be counted.
    t.controller.onHiddenChange = [&stored](const SensorsController::Hidden& ids) { stored.push_back(ids); };
    t.controller.setHiddenRowIDs({"power.gpu"});
    t.controller.apply(enabledSettings());
    t.controller.setVisibility({.popover = true});
    // The second startObserving call must not add a second observer; the check below expects one
    // configuration per change.
    t.controller.startObserving();
    t.controller.startObserving();
    const std::size_t configured = t.engine.configurations.size();

    t.dashboard.sensors.setIsOthersExpanded(true);
    // The change is queued on the manual executor, so the demand still lacks others until the
    // queue runs.
    EXPECT_FALSE(t.controller.demand().others) << "delivered on the main executor, not inline";
    t.main.runUntilIdle();
    EXPECT_TRUE(t.controller.demand().others);
    EXPECT_EQ(t.engine.configurations.size(), configured + 1) << "one observation, not two";
    EXPECT_THAT(stored, IsEmpty()) << "the hidden ids did not change";

    // Two hides in one turn. The single delivery holds both new ids plus power.gpu, which was set
    // before observing started.
    t.dashboard.sensors.hide("temperature.ssd");
    t.dashboard.sensors.hide("power.display");
    t.main.runUntilIdle();
    EXPECT_THAT(stored,
                ElementsAre(SensorsController::Hidden{"power.display", "power.gpu", "temperature.ssd"}))
        << "two changes in one turn arrive as one, with the latest ids";
    EXPECT_FALSE(t.controller.demand().groups.contains(SensorGroup::ssd));
    EXPECT_FALSE(t.controller.demand().power.contains(PR::display));
}

// A sample with a CPU temperature, a fan and system power, dated `date`.
SensorsSample sampleAt(Date date, double cpu, std::optional<double> battery = std::nullopt) {
    SensorsSample sample;
    sample.timestamp = date;
    // One cpu group reading whose value fields are all `cpu`.
    sample.temperatures = {TemperatureGroupReading{SensorGroup::cpu, cpu, cpu, cpu, 1}};
    if (battery)
        sample.temperatures.push_back(
            TemperatureGroupReading{SensorGroup::battery, battery, battery, battery, 1});
    // Fan index 0 at 2000 rpm with the bounds 1000 and 5000. The fan fraction of 0.25 expected
    // later matches (2000 − 1000) / (5000 − 1000).
    sample.fans = {FanReading{0, std::nullopt, 2000, 1000, 5000, std::nullopt, std::nullopt}};
    sample.power.system = 12;
    return sample;
}

// Wraps any payload as the sensors extension value of a batch. Tests pass samples, passes, or a
// non-sensors value such as 42.
template <class Payload>
sampling::SampleBatch batchOf(Payload payload, double expectedInterval = 1,
                              std::optional<double> backgroundInterval = {}) {
    sampling::SampleBatch batch;
    batch.expectedInterval = expectedInterval;
    batch.backgroundInterval = backgroundInterval;
    batch.extensions.set(ModuleID::sensors, std::make_shared<const std::any>(std::move(payload)));
    return batch;
}

// A controller that is enabled and shows the menu bar, recording each fan list it reports to fan
// control.
struct Pass : Controller {
    std::vector<std::vector<FanReading>> fans;
    Pass() {
        controller.onFans = [this](const std::vector<FanReading>& f) { fans.push_back(f); };
        controller.apply(enabledSettings());
        controller.setVisibility({.menuBar = true});
    }
    // Looks up a series in the store's extension histories; returns nullptr when it was never
    // recorded.
    const TieredHistory<double>* history(std::string_view key) const {
        const auto& histories = engine.metrics.extensionHistories();
        const auto found = histories.find(key);
        return found == histories.end() ? nullptr : &found->second;
    }
    // Returns the values of a series' live tier, or an empty list when the series does not exist.
    std::vector<std::optional<double>> live(std::string_view key) const {
        std::vector<std::optional<double>> values;
        if (const auto* h = history(key)) {
            for (const auto& point : h->live())
                values.push_back(point.value);
        }
        return values;
    }
};

// A fixed start time for the dated samples.
const Date t0 = Date(1'700'000'000s);

TEST(SensorsControllerTests, ALiveOnlyBatchUpdatesLiveRowsAndFansOnly) {
    Pass t;
    sampling::SampleBatch batch = batchOf(sampleAt(t0, 60));
    // A live-only batch must update the visible rows and fans but leave hasData, histories and the
    // bar values untouched.
    batch.liveOnly.insert(ModuleID::sensors);
    t.controller.handle(batch, t.engine.metrics);
    EXPECT_EQ(t.fans.size(), 1U) << "fan control still hears of the fans";
    EXPECT_EQ(t.dashboard.sensors.temperatures().size(), 1U);
    EXPECT_EQ(t.dashboard.sensors.fans().size(), 1U);
    EXPECT_FALSE(t.dashboard.sensors.hasData());
    EXPECT_TRUE(t.engine.metrics.extensionHistories().empty());
    EXPECT_EQ(t.dashboard.sensorsBarValues(), SensorsBarValues{});
}

TEST(SensorsControllerTests, FansFromElsewhereStandInOnlyForASampleWithoutFans) {
    const FanReading helpers{1, std::nullopt, 3100, 1200, 6000, std::nullopt, std::nullopt};
    // Runs once with the machine's own fans and once with none, so the fansElsewhere callback is
    // used only in the second run.
    for (const bool ownFans : {false, true}) {
        SCOPED_TRACE(ownFans ? "the machine's own fans" : "no fans of its own");
        Pass t;
        int asked = 0;
        t.controller.fansElsewhere = [&] {
            ++asked;
            return std::vector{helpers};
        };
        SensorsSample sample = sampleAt(t0, 60);
        if (!ownFans) sample.fans.clear();
        t.controller.handle(batchOf(sample), t.engine.metrics);
        // Index 1 is the fan from fansElsewhere and index 0 the sample's own, so the index shows
        // which list was used.
        const std::int64_t index = ownFans ? 0 : 1;
        ASSERT_EQ(t.fans.size(), 1U) << "fan control hears of the fans shown";
        EXPECT_EQ(t.fans[0][0].index, index);
        ASSERT_EQ(t.dashboard.sensors.fans().size(), 1U);
        EXPECT_EQ(t.dashboard.sensors.fans()[0].index, index);
        EXPECT_EQ(t.dashboard.sensors.fans()[0].rpm, ownFans ? 2000 : 3100);
        EXPECT_EQ(asked, ownFans ? 0 : 1);
    }
}

TEST(SensorsControllerTests, ABackgroundReadRecordsWithTheBackgroundIntervalAndLeavesTheViewAlone) {
    for (const std::optional<double> backgroundInterval :
         {std::optional<double>(30), std::optional<double>()}) {
        SCOPED_TRACE(backgroundInterval ? "with a background interval" : "without: the expected interval");
        Pass t;
        // An expected interval of 10 s. A background interval of 30 s is given in one run and none
        // in the other.
        sampling::SampleBatch batch = batchOf(sampleAt(t0, 60), 10, backgroundInterval);
        batch.backgroundReads.insert(ModuleID::sensors);
        t.controller.handle(batch, t.engine.metrics);
        EXPECT_FALSE(t.dashboard.sensors.hasData());
        EXPECT_TRUE(t.dashboard.sensors.temperatures().empty());
        EXPECT_THAT(t.live("sensors.temperature.cpu"), ElementsAre(60));
        EXPECT_THAT(t.live("sensors.fan.0"), ElementsAre(2000));
        EXPECT_THAT(t.live("sensors.power.system"), ElementsAre(12));
        // The interval recorded decides whether the next point, 60 s later, follows a gap
        // (60 > 2.5 × 10) or not (60 ≤ 2.5 × 30).
        t.engine.metrics.recordExtensionHistory("sensors.temperature.cpu", 61, t0 + 60s, 1);
        // A gap adds one more live point. So the series has 3 points when recorded at 10 s and 2
        // points when recorded at 30 s.
        EXPECT_EQ(t.live("sensors.temperature.cpu").size(), backgroundInterval ? 2U : 3U);
    }
}

TEST(SensorsControllerTests, AVisiblePassWithAnUnseenSampleRecordsEachSeriesOnce) {
    Pass t;
    // The visible sample has cpu at 60 and no battery. The unseen sample, one second later, has
    // cpu at 99 and battery at 30. Each series must be recorded from only one of the two samples.
    SensorsPass pass{sampleAt(t0, 60), sampleAt(t0 + 1s, 99, 30)};
    // An expected interval of 2 s and a background interval of 30 s.
    t.controller.handle(batchOf(pass, 2, 30), t.engine.metrics);
    EXPECT_THAT(t.live("sensors.temperature.cpu"), ElementsAre(60)) << "the visible sample's value";
    EXPECT_THAT(t.live("sensors.temperature.battery"), ElementsAre(30));
    EXPECT_EQ(t.history("sensors.temperature.battery")->live()[0].timestamp, t0 + 1s)
        << "the unseen sample's date";
    EXPECT_TRUE(t.dashboard.sensors.hasData());
    EXPECT_EQ(t.dashboard.sensors.temperatures().size(), 1U) << "the view shows the visible sample only";
    EXPECT_EQ(t.dashboard.sensorsBarValues().temperatures.at(SensorTemperatureKind::cpu), 60);
    // Matches (2000 − 1000) / (5000 − 1000) from the fan in sampleAt.
    EXPECT_EQ(t.dashboard.sensorsFanFraction(), 0.25);
    ASSERT_TRUE(t.dashboard.gpu.performance().has_value());

    // Unseen series were recorded at the background interval, visible ones at the expected one.
    t.engine.metrics.recordExtensionHistory("sensors.temperature.battery", 31, t0 + 61s, 1);
    t.engine.metrics.recordExtensionHistory("sensors.temperature.cpu", 61, t0 + 60s, 1);
    EXPECT_EQ(t.live("sensors.temperature.battery").size(), 2U);
    EXPECT_EQ(t.live("sensors.temperature.cpu").size(), 3U);
}

TEST(SensorsControllerTests, BatchesWithoutASensorsValueOrWithTheModuleOffChangeNothing) {
    Pass t;
    // A batch whose sensors value has the wrong type, and a batch with no sensors value, both
    // change nothing.
    t.controller.handle(batchOf(42), t.engine.metrics);
    t.controller.handle(sampling::SampleBatch{}, t.engine.metrics);
    EXPECT_TRUE(t.fans.empty());
    EXPECT_FALSE(t.dashboard.sensors.hasData());
    SensorsSettings off = enabledSettings();
    off.isEnabled = false;
    // With the module off, even a valid sample reaches neither fan control nor the histories.
    t.controller.apply(off);
    t.controller.handle(batchOf(sampleAt(t0, 60)), t.engine.metrics);
    EXPECT_TRUE(t.fans.empty());
    EXPECT_TRUE(t.engine.metrics.extensionHistories().empty());
}

TEST(SensorsControllerTests, AnOpenPanelIsToldOfEveryRecordingPass) {
    Pass t;
    t.controller.handle(batchOf(sampleAt(t0, 60)), t.engine.metrics);
    t.dashboard.sensors.rowClick("temperature.cpu");
    const std::int64_t before = t.dashboard.sensors.historyRevision();
    t.controller.handle(batchOf(sampleAt(t0 + 1s, 61)), t.engine.metrics);
    sampling::SampleBatch background = batchOf(sampleAt(t0 + 2s, 62));
    background.backgroundReads.insert(ModuleID::sensors);
    t.controller.handle(background, t.engine.metrics);
    // Both the visible pass and the background pass bump the history revision once each: +2.
    EXPECT_EQ(t.dashboard.sensors.historyRevision(), before + 2);
}

// The dropdown's GPU source notice follows what the GPU reader found: with a graphics processor it
// names what the counters or the driver lack, without one it says the system reports none. The CPU's
// notice stays the counters' either way, and the item's values say whether the GPU can be read.
TEST(SensorsControllerTests, TheGPUSourceNoticeFollowsWhatTheGPUReaderFound) {
    const struct {
        const char* what;
        bool found;
        const char* gpuNotice;
    } cases[] = {
        {"a named graphics processor", true,
         "GPU frequency and power: no GPU frequency from the driver, or no energy counter gave a figure"},
        {"none found", false,
         "GPU frequency and power can\u2019t be shown: the system reports no graphics processor."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pass t;
        // The reader has sampled; giving it a name marks a graphics processor as found.
        t.dashboard.gpu.setHasData(true);
        if (c.found) t.dashboard.gpu.setName("Integrated Graphics");
        EXPECT_EQ(t.dashboard.sensors.gpu(), &t.dashboard.gpu) << "the dropdown reads the GPU reader's model";
        SensorsSample sample = sampleAt(t0, 60);
        // Both IOReport sources are reported missing, so each one gets a notice.
        sample.availability = SensorsAvailability{
            {SensorSource::ioReportCPU, SourceStatus::unavailable(UnavailableReason::missing)},
            {SensorSource::ioReportGPU, SourceStatus::unavailable(UnavailableReason::missing)}};
        t.controller.handle(batchOf(sample), t.engine.metrics);
        EXPECT_THAT(t.dashboard.sensors.notices(),
                    ElementsAre("CPU frequency and power: no energy counter gave a figure", c.gpuNotice));
        // The bar marks the GPU as unreadable only when no graphics processor was found.
        EXPECT_EQ(t.dashboard.sensorsBarValues().withoutGPU, !c.found);
    }
}

TEST(SensorsControllerTests, AnUnchangedReadingAnnouncesNothing) {
    Pass t;
    SensorsSample sample = sampleAt(t0, 60);
    sample.frequencies.cpu = {LevelFrequency{"P", 0, "Performance", FrequencySummary{3.0e9, 0.5}}};
    sample.frequencies.gpu = FrequencySummary{1.0e9, 0.5};
    sample.power.cpu = 4;
    t.controller.handle(batchOf(sample), t.engine.metrics);

    int announced = 0;
    const SensorsViewModel& model = t.dashboard.sensors;
    // The first closure reads every observed value. Any change to them runs the second closure,
    // and the observation rearms after each change.
    const Observation observation = Observation::rearming(
        [&] {
            model.hasData();
            model.temperatures();
            model.fans();
            model.power();
            model.gpuFrequency();
            model.cpuFrequencies();
            model.others();
            model.notices();
            t.dashboard.sensorsBarValues();
            t.dashboard.sensorsFanFraction();
            t.dashboard.cpu.performance();
            t.dashboard.gpu.performance();
        },
        [&] { ++announced; });
    sample.timestamp = t0 + 1s;
    sample.temperatures[0].mean = 59.5;  // not shown: the rows compare by what they show
    t.controller.handle(batchOf(sample), t.engine.metrics);
    // The changed mean is not shown, so no observed value changes and nothing is announced.
    EXPECT_EQ(announced, 0);
    EXPECT_THAT(t.live("sensors.temperature.cpu"), ElementsAre(60, 60)) << "histories are still recorded";

    sample.timestamp = t0 + 2s;
    // Only CPU power changes, yet several shown values follow it. They are still expected to
    // arrive as one announcement.
    sample.power.cpu = 6;
    t.controller.handle(batchOf(sample), t.engine.metrics);
    EXPECT_EQ(announced, 1) << "one pass is one batch of notifications";
    EXPECT_EQ(t.dashboard.cpu.performance()->power, 6);
}

}  // namespace sensors_controller_tests
}  // namespace varnel
