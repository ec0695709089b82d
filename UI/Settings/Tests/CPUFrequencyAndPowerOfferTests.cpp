// Every place that offers the CPU's frequency and power follows one rule, the energy counters'
// existence: the CPU dropdown's show button, the Sensors page's sub-bar chips, switch and source,
// the Performance page's switch and the sensors dropdown's show button. Each is offered for every
// state of the counters but "this machine has none", and nowhere in that one, where the CPU
// dropdown says why in the words the Sensors page uses.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "UI/Dropdown/CPUSummaryContent.h"
#include "UI/MenuBar/BarFootprint.h"
#include "UI/MenuBar/Tests/Support/RecordingRenderer.h"
#include "UI/Sensors/SensorsSections.h"
#include "UI/Settings/PerformancePaneModel.h"
#include "UI/Settings/SensorsSettingsPaneModel.h"
#include "UI/Settings/SensorsSubBarModel.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace cpu_frequency_and_power_offer_tests {

using State = EnergyCountersViewModel::State;
using S = SensorsBarItem;

struct Case {
    const char* what;
    std::optional<State> state;
    bool countersExist;
};

const Case cases[] = {
    {"not yet known", std::nullopt, true},
    {"off", State::off(), true},
    {"waiting for approval", State::requiresApproval(), true},
    {"not now", State::unavailable(State::Unavailable::notNow), true},
    {"failed", State::unavailable(State::Unavailable::failed), true},
    {"active", State::active(), true},
    {"no counters on this machine", State::unavailable(State::Unavailable::unsupportedSystem), false},
};

ModuleSettings entry(ModuleKind kind) {
    ModuleSettings settings = ModuleSettings::defaults(kind);
    settings.isEnabled = true;
    settings.showsPerformance = false;
    return settings;
}

/// The application's wiring: both view models that offer the figures read the counters' model.
struct Dashboard {
    Dashboard() {
        model.preferences.setModules({entry(ModuleKind::cpu), entry(ModuleKind::sensors)});
        model.cpu.setEnergyCounters(&model.energyCounters);
        model.sensors.setEnergyCounters(&model.energyCounters);
        model.cpu.setPerformance(CPUPerformance{});
        SensorsPreferences sensors = model.preferences.sensors();
        sensors.bar.items = {S::cpu};
        model.preferences.setSensors(sensors);
    }
    ~Dashboard() {
        model.cpu.setEnergyCounters(nullptr);
        model.sensors.setEnergyCounters(nullptr);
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

TEST(CPUFrequencyAndPowerOffer, EveryPlaceFollowsTheEnergyCountersExistence) {
    const std::string whyNot =
        "CPU frequency and power can\u2019t be shown: this computer exposes no energy counters to the "
        "system.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dashboard d;
        d.model.energyCounters.setState(c.state);
        const bool exist = c.countersExist;

        // The CPU dropdown: the "Show Frequency and Power" button with its note, or only the line
        // that says why, whatever the stored switch.
        for (const bool stored : {false, true}) {
            const std::optional<CPUPerformanceContent> content =
                CPUPerformanceContent::make(d.model.cpu, stored);
            ASSERT_TRUE(content.has_value());
            EXPECT_EQ(content->isShown, exist && stored);
            EXPECT_EQ(content->unavailable, exist ? std::nullopt : std::optional(whyNot));
            EXPECT_TRUE(exist || content->rows.empty()) << "a stored \"shown\" brings no rows of dashes";
        }

        // The Sensors page: the sub-bar's chips, the dropdown's switch and the CPU source.
        EXPECT_EQ(d.subBar.isOffered(S::cpuPower), exist);
        EXPECT_EQ(d.subBar.isOffered(S::cpuFrequency), exist);
        EXPECT_TRUE(d.subBar.isOffered(S::gpuPower));
        EXPECT_TRUE(d.subBar.isOffered(S::cpu));
        d.subBar.add(S::cpuPower);
        EXPECT_EQ(d.subBar.isInBar(S::cpuPower), exist) << "added only where offered";
        d.subBar.beginSensorDrag(S::cpuFrequency);
        d.subBar.drop({0, 0});
        EXPECT_EQ(d.subBar.isInBar(S::cpuFrequency), exist) << "dropped only where offered";
        const SensorsSettingsPaneContent page = d.sensorsPage();
        EXPECT_EQ(page.offersPerformance, exist);
        EXPECT_EQ(page.expensiveNote.has_value(), exist) << "no cost note for figures nothing reads";
        EXPECT_EQ(page.dropdownFooter == whyNot, !exist) << "one line says why";
        for (const SensorsSourceRow& row : page.sources)
            EXPECT_EQ(row.offered, exist || row.source != SensorsSourceSetting::ioReportCPU)
                << toString(row.source);

        // The Performance page's switch.
        PerformancePaneModel performance(d.model, {});
        EXPECT_EQ(performance.content().sensorsPerformance.has_value(), exist);

        // The sensors dropdown's frequency card: "Show" while hidden, "Hide" while shown.
        EXPECT_EQ(frequencySection(d.model.sensors).showsShowButton, exist);
        d.model.sensors.setShowsCPUPerformance(true);
        const SensorFrequencySection frequency = frequencySection(d.model.sensors);
        EXPECT_EQ(frequency.showsHideButton, exist);
        EXPECT_FALSE(frequency.showsShowButton);
    }
}

}  // namespace cpu_frequency_and_power_offer_tests
}  // namespace varnel
