/*
 * Checks how SensorsSettings::from builds settings out of a PreferencesViewModel: the sensors and
 * CPU module switches, the sensors preferences after validation, the mapping of source settings to
 * sensor sources, whether CPU power shows in the bar for each layout, and background history
 * needing the module enabled. setModule sets one module's three switches through the model's
 * update call.
 */
#include <gtest/gtest.h>

#include "App/Sensors/SensorsSettings.h"
#include "UI/Sensors/SensorsMenuBar.h"
#include "UI/ViewModels/PreferencesViewModel.h"

namespace varnel {
namespace sensors_settings_tests {

// Sets the enabled, performance and background-history switches of one module in a single update.
void setModule(PreferencesViewModel& preferences, ModuleKind kind, bool enabled, bool performance,
               bool background) {
    preferences.update(kind, [&](ModuleSettings& settings) {
        settings.isEnabled = enabled;
        settings.showsPerformance = performance;
        settings.keepsBackgroundHistory = background;
    });
}

TEST(SensorsSettingsTests, DerivedFromThePreferences) {
    PreferencesViewModel preferences;
    setModule(preferences, ModuleKind::sensors, true, true, true);
    setModule(preferences, ModuleKind::cpu, true, false, false);
    SensorsPreferences sensors;
    // A duplicated item that validation reduces to one, checked below.
    sensors.bar.items = {SensorsBarItem::cpuPower, SensorsBarItem::cpuPower};
    // Source settings that should map to the matching SensorSource values.
    sensors.disabledSources = {SensorsSourceSetting::smc, SensorsSourceSetting::ioReportGPU};
    preferences.setSensors(sensors);

    const SensorsSettings settings = SensorsSettings::from(preferences);
    EXPECT_TRUE(settings.isEnabled);
    EXPECT_EQ(settings.bar, sensors.bar.validated());
    EXPECT_EQ(settings.bar.items.size(), 1U) << "validated";
    EXPECT_EQ(settings.barReadings, SensorsMenuBar::readings(sensors));
    EXPECT_EQ(settings.disabledSources,
              (std::set<SensorSource>{SensorSource::smc, SensorSource::ioReportGPU}));
    EXPECT_TRUE(settings.showsCPUPerformance);
    // Taken from the CPU module, whose performance switch is off, while the sensors module's is
    // on.
    EXPECT_FALSE(settings.cpuModuleShowsCPUPerformance);
    EXPECT_TRUE(settings.barShowsCPUPower);
    EXPECT_TRUE(settings.keepsBackgroundHistory);
    // Building twice from the same preferences gives equal settings.
    EXPECT_EQ(SensorsSettings::from(preferences), settings) << "equal preferences, equal settings";
}

TEST(SensorsSettingsTests, CPUPowerInTheBarFollowsTheLayout) {
    // Each case says whether CPU power is in the items list, in the grid, and whether the bar
    // should show it under that layout: only the list counts for single, only the grid for grid.
    const struct {
        const char* what;
        SensorsBarLayout layout;
        bool inItems;
        bool inGrid;
        bool shows;
    } cases[] = {
        {"single, in the items", SensorsBarLayout::single, true, false, true},
        {"single, only in the grid", SensorsBarLayout::single, false, true, false},
        {"grid, in the grid", SensorsBarLayout::grid, false, true, true},
        {"grid, only in the items", SensorsBarLayout::grid, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PreferencesViewModel preferences;
        SensorsPreferences sensors;
        sensors.layout = c.layout;
        sensors.bar.items = {SensorsBarItem::systemPower};
        if (c.inItems) sensors.bar.items.push_back(SensorsBarItem::cpuPower);
        // Slot 3 of the grid; the case only needs CPU power somewhere in it.
        if (c.inGrid) sensors.grid[3] = SensorsGridItem::cpuPower;
        preferences.setSensors(sensors);
        EXPECT_EQ(SensorsSettings::from(preferences).barShowsCPUPower, c.shows);
    }
}

TEST(SensorsSettingsTests, BackgroundHistoryNeedsTheModuleEnabled) {
    const struct {
        bool enabled;
        bool background;
        bool keeps;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        PreferencesViewModel preferences;
        setModule(preferences, ModuleKind::sensors, c.enabled, false, c.background);
        EXPECT_EQ(SensorsSettings::from(preferences).keepsBackgroundHistory, c.keeps)
            << c.enabled << " " << c.background;
    }
}

}  // namespace sensors_settings_tests
}  // namespace varnel
