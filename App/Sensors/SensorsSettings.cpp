/*
 * Builds the sensors controller's settings digest from the preferences view model. It reads the
 * sensors and CPU module settings and the sensors preferences, then fills the value's fields one
 * by one, so that two digests can be compared with the defaulted equality.
 */
#include "App/Sensors/SensorsSettings.h"

#include <algorithm>

#include "UI/Sensors/SensorsMenuBar.h"
#include "UI/ViewModels/PreferencesViewModel.h"

namespace varnel {

SensorsSettings SensorsSettings::from(const PreferencesViewModel& preferences) {
    const ModuleSettings sensorsModule = preferences.settings(ModuleKind::sensors);
    const ModuleSettings cpuModule = preferences.settings(ModuleKind::cpu);
    const SensorsPreferences& sensors = preferences.sensors();

    SensorsSettings settings;
    settings.isEnabled = sensorsModule.isEnabled;
    settings.bar = sensors.bar.validated();
    settings.barReadings = SensorsMenuBar::readings(sensors);
    // Sources cross from the preference enumeration to SensorSource by case name. A setting whose
    // name has no SensorSource counterpart is dropped, and a duplicate collapses in the set.
    for (SensorsSourceSetting source : sensors.disabledSources) {
        if (const std::optional<SensorSource> match = sensorSourceFromString(toString(source)))
            settings.disabledSources.insert(*match);
    }
    settings.showsCPUPerformance = sensorsModule.showsPerformance;
    settings.cpuModuleShowsCPUPerformance = cpuModule.showsPerformance;
    // In the single layout the validated bar items decide whether CPU power shows. In any other
    // layout the grid's items decide, whatever the bar items hold.
    if (sensors.layout == SensorsBarLayout::single) {
        settings.barShowsCPUPower =
            std::ranges::find(settings.bar.items, SensorsBarItem::cpuPower) != settings.bar.items.end();
    } else {
        settings.barShowsCPUPower =
            std::ranges::find(sensors.grid, SensorsGridItem::cpuPower) != sensors.grid.end();
    }
    // Background history needs the module enabled as well, so a disabled module whose
    // keepsBackgroundHistory flag is set still yields false here.
    settings.keepsBackgroundHistory = sensorsModule.isEnabled && sensorsModule.keepsBackgroundHistory;
    return settings;
}

}  // namespace varnel
