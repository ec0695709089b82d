#pragma once

#include <optional>
#include <string>
#include <vector>
#include "UI/Sensors/SensorsBarItem.h"
#include "UI/Sensors/SensorsSourceSetting.h"
#include "UI/Settings/PickerRow.h"
#include "UI/Values/TemperatureUnit.h"

namespace varnel {

class BarFootprint;
class DashboardModel;

/// One toggle of the "Sources" section: the source, its title and detail, and whether it is read.
struct SensorsSourceRow {
    SensorsSourceSetting source = SensorsSourceSetting::smc;
    std::string title;
    std::string detail;
    bool isOn = true;
    /// False where the source can never give a figure on this machine (the CPU's frequency and
    /// power without energy counters, the GPU's without a graphics processor): the row is not
    /// shown, and the dropdown's footer or the sources' `sourcesUnavailable` says why.
    bool offered = true;

    friend bool operator==(const SensorsSourceRow&, const SensorsSourceRow&) = default;
};

/// Everything the Sensors page shows at one moment, read from the live model. The three sections
/// after the first are usable only while the module is on; the fan control section never depends
/// on it.
struct SensorsSettingsPaneContent {
    std::string navigationTitle;
    SwitchRow turnOn;
    /// What the module shows and where it reads it, two sentences joined by a space.
    std::string description;
    bool sectionsEnabled = false;

    std::string menuBarHeader;
    PickerRow<SensorsBarStyle> style;
    std::string subBarLabel;
    std::string availableLabel;
    /// The cost note, shown while a sensor of the sub-bar is an expensive one.
    std::optional<std::string> expensiveNote;
    PickerRow<TemperatureUnit> unit;
    SwitchRow colors;
    std::string menuBarFooter;
    /// The footprint advice's warning, when it has one.
    std::optional<std::string> footerWarning;

    std::string dropdownHeader;
    SwitchRow showPerformance;
    /// False where the machine exposes no energy counters: the CPU's frequency and power can never
    /// be read there, and `dropdownFooter` says so instead of the cost.
    bool offersPerformance = true;
    std::string dropdownFooter;

    std::string sourcesHeader;
    std::vector<SensorsSourceRow> sources;
    std::string sourcesFooter;
    /// Why the GPU's source is not offered, on a machine whose system reports no graphics
    /// processor: a second line under the sources.
    std::optional<std::string> sourcesUnavailable;

    friend bool operator==(const SensorsSettingsPaneContent&, const SensorsSettingsPaneContent&) = default;
};

/// The page's content for `model`, the footprint advice measured with `footprint` over `previewData`.
SensorsSettingsPaneContent sensorsSettingsPaneContent(const DashboardModel& model,
                                                      const DashboardModel& previewData,
                                                      BarFootprint& footprint);

/// The page's edits, each a write of the live preferences.
namespace SensorsSettingsEdits {
/// "Turn on Sensors": the whole sensors entry written back with only `isEnabled` changed.
void setEnabled(DashboardModel& model, bool on);
void setShowsPerformance(DashboardModel& model, bool on);
void setStyle(DashboardModel& model, SensorsBarStyle style);
void setUnit(DashboardModel& model, TemperatureUnit unit);
void setColored(DashboardModel& model, bool on);
/// A source toggle: the source leaves (on) or joins (off) the switched-off sources, in place, as
/// one change of the sensors preferences.
void setSourceOn(DashboardModel& model, SensorsSourceSetting source, bool on);
}  // namespace SensorsSettingsEdits

}  // namespace varnel
