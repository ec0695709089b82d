#include "App/Sensors/SensorsController.h"
// (the sampling side first, see SamplingSide.h)
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "App/Sensors/Tests/Support/EngineHarness.h"
#include "Platform/Simulated/SimulatedSensorMachine.h"
#include "Sensors/SensorsExtension.h"
#include "UI/Sensors/SensorsSourceSetting.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace {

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
    int extensionsMade = 0;
    SensorsController controller{SensorsSettings{}, dashboard, engine.sensors(), engine.main(),
                                 [this]() -> std::unique_ptr<SamplingExtensionProvider> {
                                     ++extensionsMade;
                                     return SensorsExtension::factory(
                                         [this] { return machine.backends(PSVRCalibrationStore::none()); })();
                                 }};
    int batches = 0;

    Chain() {
        engine.onSample = [this](const SampleBatch& batch) {
            ++batches;
            controller.handle(batch, store);
        };
    }
    // Runs the IOReport clock along with virtual time.
    void advance(Duration duration) {
        for (Duration step = 0s; step < duration; step += 1s) {
            machine.ioReport->advance(1);
            engine.advance(1s);
        }
    }
    std::size_t points(std::string_view key) const {
        const auto found = store.extensionHistories().find(key);
        return found == store.extensionHistories().end()
                   ? 0
                   : static_cast<std::size_t>(found->second.live().count());
    }
};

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

TEST(SensorsEndToEndTests, SimulatedMachineToDashboardAndHistories) {
    Chain c;
    c.controller.apply(everythingShown());
    c.controller.setVisibility({.menuBar = true, .popover = true});
    c.engine.start();
    c.advance(10s);

    ASSERT_GT(c.batches, 0);
    EXPECT_EQ(c.extensionsMade, 1);
    const SensorsViewModel& model = c.dashboard.sensors;
    EXPECT_TRUE(model.hasData());
    std::vector<std::string> kinds;
    for (const SensorTemperatureRow& row : model.temperatures())
        kinds.emplace_back(toString(row.kind));
    std::cout << "kinds:";
    for (auto& k : kinds)
        std::cout << " " << k;
    std::cout << "\nfans " << model.fans().size() << " notices " << model.notices().size() << "\n";
    for (auto& n : model.notices())
        std::cout << "  " << n << "\n";
    for (auto& [key, h] : c.store.extensionHistories())
        std::cout << key << " " << h.live().count() << "\n";
    const SensorsBarValues& bar = c.dashboard.sensorsBarValues();
    std::cout << "bar sys " << bar.systemPower.value_or(-1) << " cpu " << bar.cpuPower.value_or(-1) << " gpu "
              << bar.gpuPower.value_or(-1) << " freq " << bar.cpuFrequency.value_or(-1) << "\n";
}

}  // namespace
}  // namespace varnel
