/*
 * Builds the Sensors settings page as one value snapshot from the live preferences, the machine's
 * capabilities and the bar footprint advice, and provides the page's edits. Two capability checks
 * decide which sources are offered, whether the cost note appears and which footer the dropdown
 * section uses: energy counters for the CPU's frequency and power, and a graphics processor for
 * the GPU. Each edit reads the current sensors or module settings, changes one field and writes
 * the result back.
 */
#include "UI/Settings/SensorsSettingsPaneModel.h"

#include <algorithm>
#include "Foundation/TextCatalog.h"
#include "UI/MenuBar/BarFootprint.h"
#include "UI/Settings/ModuleSettingsBinding.h"
#include "UI/Settings/PendingTurnOn.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

constexpr const char* sensorsComment = "Settings, Sensors";

// Copies the whole sensors preferences, lets edit change only the bar, and writes the copy back in
// one setSensors call, so every other sensors field is kept as it was.
template <typename Edit>
void editBar(DashboardModel& model, Edit edit) {
    SensorsPreferences copy = model.preferences.sensors();
    edit(copy.bar);
    model.preferences.setSensors(std::move(copy));
}

}  // namespace

SensorsSettingsPaneContent sensorsSettingsPaneContent(const DashboardModel& model,
                                                      const DashboardModel& previewData,
                                                      BarFootprint& footprint) {
    const PreferencesViewModel& preferences = model.preferences;
    const ModuleSettings settings = preferences.settings(ModuleKind::sensors);
    const SensorsPreferences& sensors = preferences.sensors();
    // This one flag gates the style, unit, colour and performance rows and the sections, so they
    // all turn on and off together.
    const bool on = settings.isEnabled;

    SensorsSettingsPaneContent page;
    page.navigationTitle = title(ModuleKind::sensors);
    page.turnOn = {tr("Turn on Sensors", "Turn on Sensors", sensorsComment), on};
    for (const std::string& sentence : sensorsDescriptionSentences())
        page.description += (page.description.empty() ? "" : " ") + sentence;
    page.sectionsEnabled = on;

    page.menuBarHeader = tr("In the menu bar", "In the menu bar", sensorsComment);
    page.style.label = tr("Style", "Style", sensorsComment);
    for (SensorsBarStyle style : allSensorsBarStyles)
        page.style.entries.push_back({style, title(style)});
    page.style.selection = sensors.bar.style;
    page.style.isEnabled = on;
    page.subBarLabel = tr("Sub-bar", "Sub-bar", sensorsComment);
    page.availableLabel = tr("Available", "Available", sensorsComment);
    // Without energy counters the CPU source finds nothing to read, frequencies included: its
    // sensors are not offered, cost nothing, and the dropdown's footer says why.
    const bool noCounters = !offersCPUFrequencyAndPower(&model.energyCounters);
    // Without a graphics processor the GPU source finds nothing either: the same for its power.
    const bool noGPU = !offersGPU(&model.gpu);
    // The note shows only for an expensive sub-bar item that can actually be read. An item needing
    // energy counters on a machine without them does not count, and neither does GPU power without
    // a GPU.
    if (std::any_of(sensors.bar.items.begin(), sensors.bar.items.end(), [&](SensorsBarItem item) {
            return isExpensive(item) && !(noCounters && needsEnergyCounters(item)) &&
                   !(noGPU && item == SensorsBarItem::gpuPower);
        }))
        page.expensiveNote =
            tr("CPU power and frequency use about 4\u202Fms of CPU time per reading; in the menu bar "
               "they\u2019re read no more often than every 5\u202Fs.",
               "CPU power and frequency use about 4\u202Fms of CPU time per reading; in the menu bar "
               "they\u2019re read no more often than every 5\u202Fs.",
               sensorsComment);
    page.unit.label = tr("Temperature unit", "Temperature unit", sensorsComment);
    for (TemperatureUnit unit : allTemperatureUnits)
        page.unit.entries.push_back({unit, title(unit)});
    page.unit.selection = sensors.bar.unit;
    page.unit.isEnabled = on;
    page.colors = {tr("Use colors", "Use colors", sensorsComment), sensors.bar.colored, on};
    page.menuBarFooter =
        tr("Drag sensors from \u201CAvailable\u201D to the sub-bar, as many as you like and in the order you "
           "like. Drag them to reorder them, and out of the sub-bar to remove them. The item lays itself out "
           "from the order.",
           "Drag sensors from \u201CAvailable\u201D to the sub-bar, as many as you like and in the order you "
           "like. Drag them to reorder them, and out of the sub-bar to remove them. The item lays itself out "
           "from the order.",
           sensorsComment);
    // The advice is measured over the preview copy as well as the live model, and its optional
    // warning is taken as is.
    page.footerWarning = footprint.notchAdvice(model, previewData).advice;

    page.dropdownHeader = tr("Dropdown", "Dropdown", sensorsComment);
    page.showPerformance = {
        tr("Show CPU frequency and power", "Show CPU frequency and power", sensorsComment),
        settings.showsPerformance, on};
    page.dropdownFooter = tr("Reading them uses some CPU while the dropdown is open.",
                             "Reading them uses some CPU while the dropdown is open.", sensorsComment);
    // Without counters the performance row is not offered, and the cost footer is replaced by the
    // unavailability text.
    if (noCounters) {
        page.offersPerformance = false;
        page.dropdownFooter = cpuFrequencyAndPowerUnavailableText();
    }

    page.sourcesHeader = tr("Sources", "Sources", sensorsComment);
    // A row is on unless its source is in the disabled set. It is offered except for the CPU
    // energy source without counters and the GPU source without a GPU.
    for (SensorsSourceSetting source : allSensorsSourceSettings)
        page.sources.push_back({source, title(source), detailText(source),
                                !sensors.disabledSources.contains(source),
                                !(noCounters && source == SensorsSourceSetting::ioReportCPU) &&
                                    !(noGPU && source == SensorsSourceSetting::ioReportGPU)});
    page.sourcesFooter =
        tr("A source that\u2019s off isn\u2019t read, and what it provides doesn\u2019t appear.",
           "A source that\u2019s off isn\u2019t read, and what it provides doesn\u2019t appear.",
           sensorsComment);
    // Only the GPU has this second line; the CPU's absence is told in the dropdown footer instead.
    if (noGPU) page.sourcesUnavailable = gpuUnavailableText();
    return page;
}

namespace SensorsSettingsEdits {

void setEnabled(DashboardModel& model, bool on) {
    moduleSettingsBinding(model.preferences, ModuleKind::sensors).edit([on](ModuleSettings& s) {
        s.isEnabled = on;
    });
}

void setShowsPerformance(DashboardModel& model, bool on) {
    moduleSettingsBinding(model.preferences, ModuleKind::sensors).edit([on](ModuleSettings& s) {
        s.showsPerformance = on;
    });
}

// Style, unit and colours each go through editBar: a whole write of the sensors preferences with
// one bar field changed.
void setStyle(DashboardModel& model, SensorsBarStyle style) {
    editBar(model, [style](SensorsBarConfiguration& bar) { bar.style = style; });
}

void setUnit(DashboardModel& model, TemperatureUnit unit) {
    editBar(model, [unit](SensorsBarConfiguration& bar) { bar.unit = unit; });
}

void setColored(DashboardModel& model, bool on) {
    editBar(model, [on](SensorsBarConfiguration& bar) { bar.colored = on; });
}

void setSourceOn(DashboardModel& model, SensorsSourceSetting source, bool on) {
    model.preferences.modifySensors([source, on](SensorsPreferences& sensors) {
        if (on)
            sensors.disabledSources.erase(source);
        else
            sensors.disabledSources.insert(source);
    });
}

}  // namespace SensorsSettingsEdits

}  // namespace varnel
