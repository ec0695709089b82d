// Every place that offers the GPU's figures follows one rule, what the GPU reader found: the Sensors
// page's GPU temperature and power chips and GPU source, the sensors dropdown's GPU ring and GPU
// source notice, the sensors item's spoken label (its tooltip), and the CPU & GPU page's "Show" and
// item. Each is offered before the first GPU sample and wherever a graphics processor was found
// (named, or giving a figure), and nowhere on a machine whose system reports none, where one line
// says why: under the sources, in the dropdown's notice, on a GPU chip kept in the sub-bar, under
// "Show", and after a GPU figure kept in either item from before.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "UI/MenuBar/BarFootprint.h"
#include "UI/MenuBar/MenuBarSnapshot.h"
#include "UI/MenuBar/Tests/Support/RecordingRenderer.h"
#include "UI/Sensors/SensorsGaugeHeader.h"
#include "UI/Sensors/SensorsMenuBar.h"
#include "UI/Sensors/SensorsSourceSetting.h"
#include "UI/Settings/ModulePaneModel.h"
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
        model.preferences.setModules({ModuleSettings::defaults(ModuleKind::cpu), sensors});
        SensorsPreferences preferences = model.preferences.sensors();
        preferences.bar.items = {S::cpu};
        model.preferences.setSensors(preferences);
        model.sensors.setGPU(&model.gpu);  // as the sensors controller attaches it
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
    const std::string noProcessor = " can\u2019t be shown: the system reports no graphics processor.";
    const std::string gpuUsage = "GPU usage" + noProcessor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dashboard d;
        c.sample(d.model.gpu);
        const bool gpu = c.hasGPU;
        EXPECT_EQ(offersGPU(&d.model.gpu), gpu);

        // The Sensors page: the sub-bar's chips, the GPU source and the line under the sources.
        for (const S item : {S::gpu, S::gpuPower}) {
            SCOPED_TRACE(toString(item));
            EXPECT_EQ(d.subBar.isOffered(item), gpu);
            d.subBar.add(item);
            EXPECT_EQ(d.subBar.isInBar(item), gpu) << "added only where offered";
        }
        EXPECT_TRUE(d.subBar.isOffered(S::cpuPower));
        EXPECT_TRUE(d.subBar.isOffered(S::cpu));

        // The sensors dropdown: a GPU ring beside the CPU's, and the GPU source's notice.
        SensorsGaugeHeader::Figures figures;
        std::vector<std::string> rings;
        for (const SensorsGaugeHeader::Item& item :
             SensorsGaugeHeader::items(d.model.sensors, figures, d.renderer.measurer))
            rings.push_back(item.id);
        const std::vector<std::string> expected =
            gpu ? std::vector<std::string>{"temperature.cpu", "temperature.gpu"}
                : std::vector<std::string>{"temperature.cpu"};
        EXPECT_EQ(rings, expected);
        // With a graphics processor the notice names what the energy counters lack; without one it
        // says there is none, whatever the counters give. The CPU's notice is the counters' alone.
        const bool found = offersGPU(d.model.sensors.gpu());
        const struct {
            EnergyCounterAccess counters;
            const char* cpuReason;
            const char* gpuReason;
        } notices[] = {
            {EnergyCounterAccess::absent, "this computer exposes no energy counters to the system",
             "this computer exposes no energy counters to the system"},
            {EnergyCounterAccess::readable, "no energy counter gave a figure",
             "no GPU frequency from the driver, or no energy counter gave a figure"},
        };
        for (const auto& n : notices) {
            EXPECT_EQ(notice(SensorsSourceSetting::ioReportCPU, SensorsSourceProblem::unavailable, n.counters,
                             found),
                      std::string("CPU frequency and power: ") + n.cpuReason);
            EXPECT_EQ(notice(SensorsSourceSetting::ioReportGPU, SensorsSourceProblem::unavailable, n.counters,
                             found),
                      gpu ? std::string("GPU frequency and power: ") + n.gpuReason : whyNot);
        }

        // A GPU temperature and power kept in the sub-bar from before cost nothing where nothing
        // reads them.
        SensorsPreferences stored = d.model.preferences.sensors();
        stored.bar.items = {S::cpu, S::gpu, S::gpuPower};
        d.model.preferences.setSensors(stored);
        const SensorsSettingsPaneContent page = d.sensorsPage();
        for (const SensorsSourceRow& row : page.sources)
            EXPECT_EQ(row.offered, gpu || row.source != SensorsSourceSetting::ioReportGPU)
                << toString(row.source);
        EXPECT_EQ(page.sourcesUnavailable, gpu ? std::nullopt : std::optional(whyNot));
        EXPECT_EQ(page.expensiveNote.has_value(), gpu) << "no cost note for a figure nothing reads";
        // The chips kept in the sub-bar: why they show nothing, and no gauge for a reading never made.
        EXPECT_EQ(d.subBar.unreadReason(S::gpuPower), gpu ? std::nullopt : std::optional(whyNot));
        EXPECT_EQ(d.subBar.unreadReason(S::gpu),
                  gpu ? std::nullopt : std::optional("GPU temperature" + noProcessor));
        EXPECT_EQ(d.subBar.showsCost(S::gpuPower), gpu);
        EXPECT_EQ(d.subBar.unreadReason(S::cpu), std::nullopt);

        // The CPU & GPU page's "Show": every choice with a graphics processor; without one the CPU
        // alone and a stored choice with the GPU, which stays as it is stored, each under the reason.
        using L = LabeledSources;
        const ModulePaneModel cpuPage(ModuleKind::cpu, d.model);
        const struct {
            L stored;
            std::vector<std::string> without;
        } shows[] = {
            {L::cpu, {"CPU"}},
            {L::gpu, {"CPU", "GPU"}},
            {L::both, {"CPU", "CPU & GPU"}},
        };
        for (const auto& show : shows) {
            SCOPED_TRACE(toString(show.stored));
            cpuPage.edit([&](ModuleSettings& settings) { settings.menuBar.labeled = show.stored; });
            const std::optional<PickerRow<L>> row = cpuPage.content().show;
            ASSERT_TRUE(row.has_value());
            const std::vector<std::string> every{"CPU", "GPU", "CPU & GPU"};
            EXPECT_EQ(row->titles(), gpu ? every : show.without);
            EXPECT_TRUE(row->selectedIndex().has_value()) << "the stored choice stays shown";
            EXPECT_EQ(row->detail, gpu ? std::nullopt : std::optional(gpuUsage));
            EXPECT_EQ(d.model.preferences.settings(ModuleKind::cpu).menuBar.labeled, show.stored);

            // The item: the stored choice's picture, and where a GPU is kept but none can be read,
            // the tooltip says why. The square names the GPU wherever its figure is the GPU's.
            const MenuBarSnapshot item = MenuBarSnapshot::make(
                ModuleKind::cpu, d.model, d.model.preferences.settings(ModuleKind::cpu).menuBar, 2);
            const std::string tooltip = item.accessibilityLabel();
            const bool says = tooltip.find(gpuUsage) != std::string::npos;
            EXPECT_EQ(says, !gpu && show.stored != L::cpu) << tooltip;
            EXPECT_EQ(item.squareMark(), show.stored == L::gpu ? "GPU" : "CPU");
        }
    }

    // A GPU temperature or power kept in the item from before shows its dash, and the item's label
    // says why, once, naming what it keeps, and after the energy counters' sentence when both apply.
    SensorsBarValues none;
    none.withoutGPU = true;
    const auto spoken = [&](std::vector<S> items) {
        return SensorsMenuBar::accessibilityLabel(
            {SensorsBarStyle::value, std::move(items), false, TemperatureUnit::celsius}, none);
    };
    EXPECT_EQ(spoken({S::gpuPower}), "Sensors, GPU power \u2014. " + whyNot);
    EXPECT_EQ(spoken({S::gpu}), "Sensors, GPU \u2014. GPU temperature" + noProcessor);
    EXPECT_EQ(spoken({S::gpuPower, S::cpu, S::gpu}),
              "Sensors, GPU power \u2014, CPU \u2014, GPU \u2014. GPU temperature and power" + noProcessor);
    EXPECT_EQ(spoken({S::cpu}).find(noProcessor), std::string::npos);
    none.withoutEnergyCounters = true;
    const std::string both = spoken({S::cpuPower, S::gpuPower});
    EXPECT_NE(both.find("energy counters to the system. " + whyNot), std::string::npos) << both;
    none.withoutGPU = false;
    EXPECT_EQ(spoken({S::gpuPower}), "Sensors, GPU power \u2014");
    EXPECT_EQ(spoken({S::gpu}), "Sensors, GPU \u2014");
}

// An item first drawn before the first GPU sample shows the GPU's dash; when the reader then finds
// no graphics processor the dash stays, and the item is drawn again for its tooltip to say why: the
// CPU & GPU item with the GPU alone, the sensors item with the GPU's temperature alone.
TEST(GPUOffer, AnItemKeepingTheGPUSaysWhyOnceTheReaderFoundNoDevice) {
    const std::string noProcessor = " can\u2019t be shown: the system reports no graphics processor.";
    Dashboard d;
    SensorsPreferences sensors = d.model.preferences.sensors();
    sensors.bar.items = {S::gpu};
    d.model.preferences.setSensors(sensors);
    MenuBarConfiguration config{};
    config.text = MenuBarText::labeled;
    config.labeled = LabeledSources::gpu;
    const auto items = [&] {
        return std::array{MenuBarSnapshot::make(ModuleKind::cpu, d.model, config, 2),
                          MenuBarSnapshot::make(ModuleKind::sensors, d.model, config, 2)};
    };
    const auto before = items();
    d.model.gpu.setHasData(true);
    SensorsBarValues values = d.model.sensorsBarValues();
    values.withoutGPU = true;  // as the sensors controller sets it
    d.model.setSensorsBarValues(values);
    const auto after = items();
    const std::array<std::pair<std::string, std::string>, 2> spoken{{
        {"CPU & GPU, GPU \u2014", "GPU usage" + noProcessor},
        {"Sensors, GPU \u2014", "GPU temperature" + noProcessor},
    }};
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(spoken[i].first);
        EXPECT_EQ(before[i].parts, after[i].parts);
        EXPECT_NE(before[i], after[i]) << "an equal snapshot is not drawn again";
        EXPECT_EQ(before[i].accessibilityLabel(), spoken[i].first);
        EXPECT_EQ(after[i].accessibilityLabel(), spoken[i].first + ". " + spoken[i].second);
    }
    EXPECT_EQ(after[0].squareMark(), "GPU");
}

}  // namespace gpu_offer_tests
}  // namespace varnel
