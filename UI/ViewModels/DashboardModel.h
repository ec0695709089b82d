#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include "Foundation/DefaultsDocument.h"
#include "Foundation/Observed.h"
#include "UI/MenuBar/BarOnScreen.h"
#include "UI/MenuBar/TrayPicture.h"
#include "UI/Sensors/SensorsBarValues.h"
#include "UI/Sensors/SensorsViewModel.h"
#include "UI/ViewModels/BatteryViewModel.h"
#include "UI/ViewModels/CPUViewModel.h"
#include "UI/ViewModels/DiskHistoryViewModel.h"
#include "UI/ViewModels/DisksViewModel.h"
#include "UI/ViewModels/EnergyCountersViewModel.h"
#include "UI/ViewModels/FanControlViewModel.h"
#include "UI/ViewModels/GPUViewModel.h"
#include "UI/ViewModels/MemoryViewModel.h"
#include "UI/ViewModels/NetworkViewModel.h"
#include "UI/ViewModels/PreferencesViewModel.h"
#include "UI/ViewModels/UpdatesViewModel.h"
#include "UI/ViewModels/WeatherModuleModel.h"

namespace varnel {

/// The root of the interface's models: one view model per module, the sensors, weather, update,
/// energy-counter, disk-history and fan-control models, the preferences, what the sensors status
/// item draws, and the on-screen order of the status items. The application core owns one for the
/// life of the application; previews and the placement probe make short-lived ones.
///
/// Main thread only. The member models never change after construction (their contents do);
/// `sensorsBarValues`, `sensorsFanFraction` and `barOnScreen` are observed and announce a change
/// only.
class DashboardModel {
public:
    /// Every member new, in declaration order.
    DashboardModel() = default;
    DashboardModel(const DashboardModel&) = delete;
    DashboardModel& operator=(const DashboardModel&) = delete;

    CPUViewModel cpu;
    GPUViewModel gpu;
    MemoryViewModel memory;
    NetworkViewModel network;
    DisksViewModel disks;
    BatteryViewModel battery;
    SensorsViewModel sensors;
    WeatherModuleModel weather;
    UpdatesViewModel updates;
    EnergyCountersViewModel energyCounters;
    DiskHistoryViewModel diskHistory;
    FanControlViewModel fanControl;
    PreferencesViewModel preferences;

    /// What the sensors status item draws; empty at first.
    const SensorsBarValues& sensorsBarValues() const { return sensorsBarValues_.get(); }
    bool setSensorsBarValues(SensorsBarValues value) { return sensorsBarValues_.set(std::move(value)); }

    /// The fan speed as a fraction of its range, as the sensors status item draws it.
    const std::optional<double>& sensorsFanFraction() const { return sensorsFanFraction_.get(); }
    bool setSensorsFanFraction(std::optional<double> value) { return sensorsFanFraction_.set(value); }

    /// Whether a screen with a notch is there to hide status items: true until the application
    /// says otherwise; false on a desktop whose screens have none, where nothing speaks of a
    /// notch. Observed.
    bool screensMayHaveNotch() const { return screensMayHaveNotch_.get(); }
    bool setScreensMayHaveNotch(bool value) { return screensMayHaveNotch_.set(value); }

    /// Whether the status items are in the program's own strip because the desktop's panel, though
    /// it hosts status items, shows them too small to read. Observed.
    bool itemsKeptFromPanel() const { return itemsKeptFromPanel_.get(); }
    bool setItemsKeptFromPanel(bool value) { return itemsKeptFromPanel_.set(value); }
    /// The panel's setting to change to have the items in it again, where it tells its settings;
    /// set before `itemsKeptFromPanel`. Observed.
    const std::optional<TrayPicture::TrayRemedy>& panelRemedy() const { return panelRemedy_.get(); }
    bool setPanelRemedy(std::optional<TrayPicture::TrayRemedy> value) { return panelRemedy_.set(value); }

    /// The square box of the panel the status items are shown in, where the panel fits them into
    /// squares; none where they are shown at full width or in the program's own strip. Observed.
    const std::optional<PanelSquare>& panelSquare() const { return panelSquare_.get(); }
    bool setPanelSquare(std::optional<PanelSquare> value) { return panelSquare_.set(value); }

    /// The figure (`MenuBarSnapshot::figure`) each module's status item last drew, steadied as it
    /// is shown; modules without an item have none. Observed.
    const std::map<ModuleKind, std::string>& panelFigures() const { return panelFigures_.get(); }
    bool setPanelFigures(std::map<ModuleKind, std::string> value) {
        return panelFigures_.set(std::move(value));
    }

    /// Where the status items stand on screen, as last reported; none until reported.
    const std::optional<BarOnScreen>& barOnScreen() const { return barOnScreen_.get(); }
    /// Stores a new on-screen order; an equal one (both none, or the same items and gaps) is
    /// ignored.
    void showBarOnScreen(std::optional<BarOnScreen> value);

    /// The damaged settings file that was set aside at this launch, for the General page's notice;
    /// none when the file read whole.
    const std::optional<DefaultsRecovery>& settingsFileRecovery() const {
        return settingsFileRecovery_.get();
    }
    bool setSettingsFileRecovery(std::optional<DefaultsRecovery> value) {
        return settingsFileRecovery_.set(std::move(value));
    }

    /// Every module's dropdown chart and the sensors history panel show `range`.
    void selectRange(HistoryRange range);
    /// The range the dropdown of `kind` shows; none for modules without a history chart.
    std::optional<HistoryRange> selectedRange(ModuleKind kind) const;

    /// The entries of `preferences.modules`, in order, without battery unless the battery is known
    /// to be present. Reads `preferences.modules` and `battery.isPresent` observably.
    std::vector<ModuleSettings> availableModules() const;
    /// The entries of `availableModules` that are switched on: the modules with a place in the menu
    /// bar.
    std::vector<ModuleSettings> visibleModules() const;
    /// The kinds of the switched-off entries of `preferences.modules`, in order; battery is left
    /// out only when it is known to be absent (while its presence is unknown it is offered).
    std::vector<ModuleKind> offBarModules() const;

    /// A new model for the settings window's previews, holding this model's current figures: the
    /// network unit; the CPU, GPU, memory, network and disk figures with their live histories; the
    /// battery's presence, level, state and time remaining; the sensors bar values and fan
    /// fraction; the weather and sensors preferences; and the same weather store. Everything else
    /// keeps its initial value, and nothing but the weather store is shared.
    std::unique_ptr<DashboardModel> barPreviewCopy() const;

private:
    Observed<SensorsBarValues> sensorsBarValues_;
    Observed<std::optional<double>> sensorsFanFraction_;
    Observed<std::optional<BarOnScreen>> barOnScreen_;
    Observed<std::optional<DefaultsRecovery>> settingsFileRecovery_;
    Observed<bool> screensMayHaveNotch_{true};
    Observed<bool> itemsKeptFromPanel_{false};
    Observed<std::optional<TrayPicture::TrayRemedy>> panelRemedy_;
    Observed<std::optional<PanelSquare>> panelSquare_;
    Observed<std::map<ModuleKind, std::string>> panelFigures_;
};

}  // namespace varnel
