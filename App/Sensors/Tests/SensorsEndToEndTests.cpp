/*
 * Runs the whole sensors chain on virtual time. A simulated machine's back ends feed the sensors
 * extension, the engine harness turns its reads into batches, and the controller handles each
 * batch into the dashboard and the store. Chain owns every piece and forwards each engine batch to
 * controller.handle. Its provider factory counts how many extensions it makes, so the tests can
 * show that one is reused across visibility changes and across disabling and enabling. The tests
 * step through background-only, menu-bar and full visibility, then check the saved day files, the
 * off and on cycle, and how missing sources become notices.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include "App/Sensors/SensorsController.h"

#include <algorithm>
#include <any>
#include <filesystem>

#include "App/Sensors/Tests/Support/EngineHarness.h"
#include "Platform/Simulated/SimulatedSensorMachine.h"
#include "Sensors/Access/SensorsPass.h"
#include "Sensors/SensorsExtension.h"
#include "UI/Sensors/SensorsSourceSetting.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace sensors_end_to_end_tests {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;
using ::testing::Not;

// The whole chain on virtual time: the simulated machine's back ends → the provider inside the
// sensors extension → the real sampling engine's batches → the controller → the dashboard and the
// store's histories.
struct Chain {
    SimulatedSensorMachine machine = *SimulatedSensorMachine::m5Max();
    MetricsStore store;
    EngineHarness engine{store};
    DashboardModel dashboard;
    // Counts calls to the controller's provider factory; each test expects exactly one.
    int extensionsMade = 0;
    SensorsController controller{SensorsSettings{}, dashboard, engine.sensors(), engine.main(),
                                 [this]() -> std::unique_ptr<SamplingExtensionProvider> {
                                     ++extensionsMade;
                                     // SensorsExtension::factory returns a maker that is called at
                                     // once. Each extension gets the simulated back ends built
                                     // with PSVRCalibrationStore::none().
                                     return SensorsExtension::factory(
                                         [this] { return machine.backends(PSVRCalibrationStore::none()); })();
                                 }};
    int batches = 0;

    Chain() {
        // The default forwarding. The first test replaces it but must still count batches and call
        // handle itself.
        engine.onSample = [this](const sampling::SampleBatch& batch) {
            ++batches;
            controller.handle(batch, store);
        };
    }
    // Runs the IOReport clock along with virtual time.
    void advance(Duration duration) {
        // Steps in whole seconds, so advance(12s) runs 12 steps. Each step moves the IOReport
        // clock one unit before the engine samples, unless a test has removed ioReport.
        for (Duration step = 0s; step < duration; step += 1s) {
            if (machine.ioReport) machine.ioReport->advance(1);
            engine.advance(1s);
        }
    }
    // Live points in a series, or 0 when the series was never recorded.
    std::size_t points(std::string_view key) const {
        const auto found = store.extensionHistories().find(key);
        return found == store.extensionHistories().end()
                   ? 0
                   : static_cast<std::size_t>(found->second.live().count());
    }
};

// Like enabledSettings in the controller tests, but with every bar reading on, background history
// kept and no source disabled.
SensorsSettings everythingShown() {
    SensorsSettings settings;
    settings.isEnabled = true;
    settings.barReadings.temperatures = {SensorTemperatureKind::cpu, SensorTemperatureKind::gpu};
    settings.barReadings.fans = true;
    settings.barReadings.systemPower = true;
    settings.barReadings.cpuPerformance = true;
    settings.barReadings.gpuPerformance = true;
    settings.showsCPUPerformance = true;
    settings.cpuModuleShowsCPUPerformance = true;
    settings.keepsBackgroundHistory = true;
    return settings;
}

// Finds the first temperature row of the given kind, or nullptr.
const SensorTemperatureRow* row(const SensorsViewModel& model, SensorTemperatureKind kind) {
    for (const SensorTemperatureRow& r : model.temperatures()) {
        if (r.kind == kind) return &r;
    }
    return nullptr;
}

TEST(SensorsEndToEndTests, SimulatedMachineToDashboardHistoriesAndDayFiles) {
    Chain c;
    // What each batch with a sensors value carried: a pass with an unseen read, and whether the
    // engine counted it a background read.
    struct Seen {
        bool isPass = false;
        bool backgroundRead = false;
        bool hasCPUGroup = false;
    };
    std::vector<Seen> seen;
    // Records the shape of each batch that carries a sensors value, then counts the batch and
    // hands it to the controller as the default does.
    c.engine.onSample = [&](const sampling::SampleBatch& batch) {
        if (const sampling::ExtensionPayload& payload = batch.extensions[ModuleID::sensors]) {
            const auto* pass = std::any_cast<SensorsPass>(payload.get());
            // For a pass, the visible sample is inspected; otherwise the payload is cast to a
            // plain sample.
            const auto* sample = pass ? &pass->sample : std::any_cast<SensorsSample>(payload.get());
            seen.push_back({pass != nullptr, batch.backgroundReads.contains(ModuleID::sensors),
                            sample != nullptr && sample->temperature(SensorGroup::cpu) != nullptr});
        }
        ++c.batches;
        c.controller.handle(batch, c.store);
    };

    // Configured before the engine starts: the extension made at the first pass reads with it.
    // Nothing visible first: background-only passes.
    c.controller.apply(everythingShown());
    c.engine.start();
    ASSERT_TRUE(c.controller.readsInBackground());
    c.advance(12s);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.front().hasCPUGroup) << "the first pass already has the configuration";
    EXPECT_FALSE(c.dashboard.sensors.hasData()) << "background reads leave the view alone";
    EXPECT_GT(c.points("sensors.temperature.cpu"), 0U);
    // Batches before this index were read with nothing visible.
    const std::size_t backgroundBatches = seen.size();

    // The menu bar alone: the background history needs more, so some passes read twice.
    c.controller.setVisibility({.menuBar = true});
    // The menu bar alone reads less than the background history needs, so an unseen demand
    // appears.
    ASSERT_TRUE(c.controller.unseenDemand().has_value());
    c.advance(12s);
    EXPECT_TRUE(std::ranges::any_of(seen.begin() + static_cast<std::ptrdiff_t>(backgroundBatches), seen.end(),
                                    [](const Seen& s) { return s.isPass; }));

    // Everything shown, past the end of a quarter hour, so that the day tier closes its spans.
    c.controller.setVisibility({.menuBar = true, .popover = true});
    // Sixteen minutes crosses the end of a quarter hour, which lets the day tier close its spans
    // before saving.
    c.advance(16min);
    EXPECT_EQ(c.extensionsMade, 1);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Only batches from the nothing-visible phase are background reads, and none of them is a
        // pass.
        EXPECT_EQ(seen[i].backgroundRead, i < backgroundBatches) << "batch " << i;
        if (seen[i].backgroundRead) {
            EXPECT_FALSE(seen[i].isPass) << "batch " << i;
        }
    }

    const SensorsViewModel& model = c.dashboard.sensors;
    EXPECT_TRUE(model.hasData());
    EXPECT_EQ(model.temperatures().size(), allSensorTemperatureKinds.size());
    // The simulated machine reports two fans.
    EXPECT_EQ(model.fans().size(), 2U);
    EXPECT_THAT(model.notices(), IsEmpty());
    const SensorsBarValues& bar = c.dashboard.sensorsBarValues();
    ASSERT_NE(row(model, SensorTemperatureKind::cpu), nullptr);
    EXPECT_EQ(bar.temperatures.at(SensorTemperatureKind::cpu),
              row(model, SensorTemperatureKind::cpu)->maximum);
    EXPECT_TRUE(bar.fanRPM.has_value());
    EXPECT_TRUE(bar.systemPower.has_value());
    EXPECT_TRUE(bar.cpuPower.has_value());
    EXPECT_TRUE(bar.gpuPower.has_value());
    EXPECT_TRUE(bar.cpuFrequency.has_value());
    EXPECT_EQ(c.dashboard.sensorsFanFraction(), model.fanFraction());
    ASSERT_TRUE(c.dashboard.cpu.performance().has_value());
    EXPECT_EQ(c.dashboard.cpu.performance()->frequencies.size(), model.cpuFrequencies().size());
    EXPECT_EQ(c.dashboard.cpu.performance()->power, model.power().cpu);
    ASSERT_TRUE(c.dashboard.gpu.performance().has_value());
    EXPECT_EQ(c.dashboard.gpu.performance()->maximumTemperature,
              row(model, SensorTemperatureKind::gpu)->maximum);
    EXPECT_EQ(c.dashboard.gpu.performance()->power, model.power().gpu);
    EXPECT_EQ(c.dashboard.gpu.performance()->hertz,
              model.gpuFrequency() ? model.gpuFrequency()->hertz : std::optional<double>());
    for (const char* key : {"sensors.temperature.cpu", "sensors.fan.1", "sensors.power.system",
                            "sensors.power.neuralEngine", "sensors.frequency.P", "sensors.voltage.bus"})
        EXPECT_GT(c.points(key), 0U) << key;

    // The day files hold the lower-cased ids with the sensor units.
    char pattern[] = "/tmp/varnel-sensors-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = std::filesystem::path(pattern) / "History";
    const std::vector<EngineHarness::SavedColumn> columns = c.engine.saveAndRead(c.store, folder);
    std::filesystem::remove_all(pattern);
    const auto column = [&columns](std::string_view id) -> const EngineHarness::SavedColumn* {
        for (const auto& saved : columns) {
            if (saved.id == id) return &saved;
        }
        return nullptr;
    };
    // Saved ids are lower-cased, for example neuralEngine becomes neuralengine, each with its
    // sensor unit.
    const struct {
        const char* id;
        HistoryUnit unit;
    } expected[] = {
        {"sensors.temperature.cpu", HistoryUnit::celsius},
        {"sensors.temperature.thunderboltleft", HistoryUnit::celsius},
        {"sensors.fan.0", HistoryUnit::rpm},
        {"sensors.power.neuralengine", HistoryUnit::watts},
        {"sensors.voltage.bus", HistoryUnit::volts},
        {"sensors.current.adapter", HistoryUnit::amperes},
        {"sensors.frequency.p", HistoryUnit::hertz},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const EngineHarness::SavedColumn* saved = column(e.id);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(static_cast<int>(saved->unit), static_cast<int>(e.unit));
        EXPECT_GT(saved->values, 0);
    }
    EXPECT_EQ(column("sensors.power.neuralEngine"), nullptr) << "never the mixed-case key";

    // Turning the module off empties the histories and the view and suspends the extension;
    // turning it on again reuses the registration.
    SensorsSettings off = everythingShown();
    off.isEnabled = false;
    // Off: within five seconds the histories, the view and the store's sensors demand are all
    // empty.
    c.controller.apply(off);
    c.advance(5s);
    EXPECT_TRUE(c.store.extensionHistories().empty());
    EXPECT_FALSE(model.hasData());
    EXPECT_TRUE(c.store.demandFor(ModuleID::sensors).isEmpty());
    c.controller.apply(everythingShown());
    c.controller.setVisibility({.menuBar = true, .popover = true});
    c.advance(5s);
    EXPECT_TRUE(model.hasData());
    EXPECT_GT(c.points("sensors.temperature.cpu"), 0U);
    // Enabling again reads once more through the same single extension.
    EXPECT_EQ(c.extensionsMade, 1);
}

TEST(SensorsEndToEndTests, UnavailableSourcesBecomeNoticesUnlessTurnedOff) {
    for (const bool turnedOff : {false, true}) {
        SCOPED_TRACE(turnedOff ? "turned off" : "missing");
        Chain c;
        // Without the IOReport back end, both IOReport sources become unavailable.
        c.machine.ioReport.reset();
        SensorsSettings settings = everythingShown();
        // Turning both sources off in the settings suppresses their notices, although the data
        // stays missing either way.
        if (turnedOff) settings.disabledSources = {SensorSource::ioReportCPU, SensorSource::ioReportGPU};
        c.controller.apply(settings);
        c.controller.setVisibility({.popover = true});
        c.engine.start();
        c.advance(5s);
        ASSERT_TRUE(c.dashboard.sensors.hasData());
        if (turnedOff) {
            EXPECT_THAT(c.dashboard.sensors.notices(), IsEmpty());
        } else {
            EXPECT_THAT(
                c.dashboard.sensors.notices(),
                ElementsAre(notice(SensorsSourceSetting::ioReportCPU, SensorsSourceProblem::unavailable),
                            notice(SensorsSourceSetting::ioReportGPU, SensorsSourceProblem::unavailable)));
        }
        // Neither run has CPU power in the bar or GPU power in the GPU performance entry.
        EXPECT_FALSE(c.dashboard.sensorsBarValues().cpuPower.has_value());
        EXPECT_FALSE(c.dashboard.gpu.performance()->power.has_value());
    }
}

}  // namespace sensors_end_to_end_tests
}  // namespace varnel
