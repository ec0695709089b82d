// Every place that offers the GPU's figures follows one rule, what the GPU reader found: the Sensors
// page's GPU power chip and GPU source, and the sensors item's spoken label (its tooltip). Each is
// offered before the first GPU sample and wherever a graphics processor was found (named, or giving
// a figure), and nowhere on a machine whose system reports none, where one line says why: under the
// sources, and after a GPU power kept in the item from before.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "UI/MenuBar/BarFootprint.h"
#include "UI/MenuBar/Tests/Support/RecordingRenderer.h"
#include "UI/Sensors/SensorsMenuBar.h"
#include "UI/Settings/SensorsSettingsPaneModel.h"
#include "UI/Settings/SensorsSubBarModel.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace gpu_offer_tests {

using S = SensorsBarItem;

struct Case {
    const char* what;
    std::function<void(GPUViewModel&)> sample;
    bool hasGPU;
};

const Case cases[] = {
    {"not sampled yet", [](GPUViewModel&) {}, true},
    {"named, no figure (a driver without a utilisation)",
     [](GPUViewModel& gpu) {
         gpu.setHasData(true);
         gpu.setName("Integrated Graphics");
     },
     true},
    {"a utilisation without a name (no PCI database)",
     [](GPUViewModel& gpu) {
         gpu.setHasData(true);
         gpu.setDeviceUtilization(0.2);
     },
     true},
    {"sampled without a device", [](GPUViewModel& gpu) { gpu.setHasData(true); }, false},
};

struct Dashboard {
    Dashboard() {
        ModuleSettings sensors = ModuleSettings::defaults(ModuleKind::sensors);
        sensors.isEnabled = true;
        model.preferences.setModules({sensors});
        SensorsPreferences preferences = model.preferences.sensors();
        preferences.bar.items = {S::cpu};
        model.preferences.setSensors(preferences);
    }
    SensorsSettingsPaneContent sensorsPage() {
        return sensorsSettingsPaneContent(model, *preview, footprint);
    }

    testing::RecordingRenderer renderer;
    DashboardModel model;
    std::unique_ptr<DashboardModel> preview = model.barPreviewCopy();
    BarFootprint footprint{renderer.renderer};
    ArrangeDragSession session;
    SensorsSubBarModel subBar{model, session};
};

TEST(GPUOffer, EveryPlaceFollowsWhatTheGPUReaderFound) {
    const std::string whyNot =
        "GPU frequency and power can\u2019t be shown: the system reports no graphics processor.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dashboard d;
        c.sample(d.model.gpu);
        const bool gpu = c.hasGPU;
        EXPECT_EQ(offersGPU(&d.model.gpu), gpu);

        // The Sensors page: the sub-bar's chip, the GPU source and the line under the sources.
        EXPECT_EQ(d.subBar.isOffered(S::gpuPower), gpu);
        EXPECT_TRUE(d.subBar.isOffered(S::cpuPower));
        d.subBar.add(S::gpuPower);
        EXPECT_EQ(d.subBar.isInBar(S::gpuPower), gpu) << "added only where offered";
        // A GPU power kept in the sub-bar from before costs nothing where nothing reads it.
        SensorsPreferences stored = d.model.preferences.sensors();
        stored.bar.items = {S::cpu, S::gpuPower};
        d.model.preferences.setSensors(stored);
        const SensorsSettingsPaneContent page = d.sensorsPage();
        for (const SensorsSourceRow& row : page.sources)
            EXPECT_EQ(row.offered, gpu || row.source != SensorsSourceSetting::ioReportGPU)
                << toString(row.source);
        EXPECT_EQ(page.sourcesUnavailable, gpu ? std::nullopt : std::optional(whyNot));
        EXPECT_EQ(page.expensiveNote.has_value(), gpu) << "no cost note for a figure nothing reads";
    }

    // A GPU power kept in the item from before shows its dash, and the item's label says why, once
    // and after the energy counters' sentence when both apply.
    SensorsBarValues none;
    none.withoutGPU = true;
    const auto spoken = [&](std::vector<S> items) {
        return SensorsMenuBar::accessibilityLabel(
            {SensorsBarStyle::value, std::move(items), false, TemperatureUnit::celsius}, none);
    };
    EXPECT_EQ(spoken({S::gpuPower}), "Sensors, GPU power \u2014. " + whyNot);
    EXPECT_EQ(spoken({S::cpu}).find(whyNot), std::string::npos);
    none.withoutEnergyCounters = true;
    const std::string both = spoken({S::cpuPower, S::gpuPower});
    EXPECT_NE(both.find("energy counters to the system. " + whyNot), std::string::npos) << both;
    none.withoutGPU = false;
    EXPECT_EQ(spoken({S::gpuPower}), "Sensors, GPU power \u2014");
}

}  // namespace gpu_offer_tests
}  // namespace varnel
