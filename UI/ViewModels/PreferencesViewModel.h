#pragma once

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>
#include "Foundation/Observed.h"
#include "UI/Sensors/SensorsPreferences.h"
#include "UI/Values/AppearancePreference.h"
#include "UI/Values/BarMode.h"
#include "UI/Values/BarPrecision.h"
#include "UI/Values/ModuleKind.h"
#include "UI/Values/ModuleSettings.h"
#include "UI/Values/NetworkUnit.h"
#include "Weather/WeatherSettings.h"

namespace varnel {

/// Every user preference the interface reads and edits. Main thread only; each field is observed
/// on its own: a getter registers the read, a setter stores an equal value silently and announces
/// any other value once, an in-place edit (`modifyModules`, `modifyWeather`, `modifySensors`)
/// always announces.
///
/// Two rules hold after every write:
/// - the weather switch: `weather.isEnabled` and the `isEnabled` of the first weather entry of
///   `modules` end up equal, whichever of them changed (also after an equal write). Both writes
///   happen in one batch, so an observer of either field is told once and never sees the pair
///   unequal. Without a weather entry, `weather.isEnabled` follows the weather defaults (off) at
///   the next change of `modules`.
/// - launch at login: turning `launchAtLogin` on clears `launchAtLoginNeedsReenabling`.
class PreferencesViewModel {
public:
    /// The values `updateInterval` is offered in, seconds.
    static constexpr std::array<double, 4> intervalOptions{2, 3, 5, 10};
    /// The values `popoverInterval` is offered in, seconds.
    static constexpr std::array<double, 5> popoverIntervalOptions{1, 2, 3, 5, 10};
    /// The values `backgroundHistoryInterval` is offered in, seconds, longest first.
    static constexpr std::array<double, 5> backgroundHistoryIntervalOptions{60, 30, 10, 5, 2};

    /// The values of a fresh installation: the defaults of every module kind in kind order, the
    /// weather and sensors preferences of the current region, 2-second intervals (5 for the
    /// background history), every switch off but the CPU cluster split.
    PreferencesViewModel();
    PreferencesViewModel(const PreferencesViewModel&) = delete;
    PreferencesViewModel& operator=(const PreferencesViewModel&) = delete;

    /// The module settings; the list order is the order of the modules in the menu bar.
    const std::vector<ModuleSettings>& modules() const { return modules_.get(); }
    void setModules(std::vector<ModuleSettings> value);
    /// Edits the list in place with `edit(std::vector<ModuleSettings>&)`; always announces.
    template <class Edit>
    void modifyModules(Edit&& edit) {
        MutationBatch batch;
        modules_.modify(std::forward<Edit>(edit));
        mirrorModulesIntoWeather();
    }

    const WeatherSettings& weather() const { return weather_.get(); }
    void setWeather(WeatherSettings value);
    /// Edits the weather settings in place with `edit(WeatherSettings&)`; always announces.
    template <class Edit>
    void modifyWeather(Edit&& edit) {
        MutationBatch batch;
        weather_.modify(std::forward<Edit>(edit));
        mirrorWeatherIntoModules();
    }

    const SensorsPreferences& sensors() const { return sensors_.get(); }
    void setSensors(SensorsPreferences value) { sensors_.set(std::move(value)); }
    /// Edits the sensors preferences in place with `edit(SensorsPreferences&)`; always announces.
    template <class Edit>
    void modifySensors(Edit&& edit) {
        sensors_.modify(std::forward<Edit>(edit));
    }

    /// Seconds between samples of the menu bar figures.
    double updateInterval() const { return updateInterval_.get(); }
    void setUpdateInterval(double seconds) { updateInterval_.set(seconds); }

    AppearancePreference appearance() const { return appearance_.get(); }
    void setAppearance(AppearancePreference value) { appearance_.set(value); }

    bool launchAtLogin() const { return launchAtLogin_.get(); }
    void setLaunchAtLogin(bool value);

    bool launchAtLoginNeedsReenabling() const { return launchAtLoginNeedsReenabling_.get(); }
    void setLaunchAtLoginNeedsReenabling(bool value) { launchAtLoginNeedsReenabling_.set(value); }

    NetworkUnit networkUnit() const { return networkUnit_.get(); }
    void setNetworkUnit(NetworkUnit value) { networkUnit_.set(value); }

    BarPrecision barPrecision() const { return barPrecision_.get(); }
    void setBarPrecision(BarPrecision value) { barPrecision_.set(value); }

    BarMode barMode() const { return barMode_.get(); }
    void setBarMode(BarMode value) { barMode_.set(value); }

    /// The modules the combined item keeps on a screen with a notch; none: not chosen. None and an
    /// empty list differ.
    const std::optional<std::vector<ModuleKind>>& notchModules() const { return notchModules_.get(); }
    void setNotchModules(std::optional<std::vector<ModuleKind>> value) {
        notchModules_.set(std::move(value));
    }

    bool lookUpPublicAddress() const { return lookUpPublicAddress_.get(); }
    void setLookUpPublicAddress(bool value) { lookUpPublicAddress_.set(value); }

    bool cpuSplitClusters() const { return cpuSplitClusters_.get(); }
    void setCPUSplitClusters(bool value) { cpuSplitClusters_.set(value); }

    /// Seconds between samples of the open dropdown's module.
    double popoverInterval() const { return popoverInterval_.get(); }
    void setPopoverInterval(double seconds) { popoverInterval_.set(seconds); }

    /// Seconds between background samples that keep the modules' histories.
    double backgroundHistoryInterval() const { return backgroundHistoryInterval_.get(); }
    void setBackgroundHistoryInterval(double seconds) { backgroundHistoryInterval_.set(seconds); }

    /// The first entry of `modules` of `kind`, or that kind's defaults when the list has none.
    /// Reads `modules` observably.
    ModuleSettings settings(ModuleKind kind) const;

    /// Applies `change` in place to the first entry of `kind` and announces `modules` even when
    /// the entry is left equal; the weather switch follows. Does nothing, silently, when the list
    /// has no entry of `kind`.
    void update(ModuleKind kind, const std::function<void(ModuleSettings&)>& change);

    /// The entries with `isEnabled` true, in list order. Reads `modules` observably.
    std::vector<ModuleSettings> enabledModules() const;

private:
    /// After a change of `modules`: the weather switch takes the weather entry's (or the weather
    /// defaults') `isEnabled`.
    void mirrorModulesIntoWeather();
    /// After a change of `weather`: the first weather entry takes `weather.isEnabled`.
    void mirrorWeatherIntoModules();

    Observed<std::vector<ModuleSettings>> modules_;
    Observed<WeatherSettings> weather_;
    Observed<SensorsPreferences> sensors_;
    Observed<double> updateInterval_{2.0};
    Observed<AppearancePreference> appearance_{AppearancePreference::system};
    Observed<bool> launchAtLogin_{false};
    Observed<bool> launchAtLoginNeedsReenabling_{false};
    Observed<NetworkUnit> networkUnit_{NetworkUnit::bytes};
    Observed<BarPrecision> barPrecision_{BarPrecision::stable};
    Observed<BarMode> barMode_{BarMode::perModule};
    Observed<std::optional<std::vector<ModuleKind>>> notchModules_;
    Observed<bool> lookUpPublicAddress_{false};
    Observed<bool> cpuSplitClusters_{true};
    Observed<double> popoverInterval_{2.0};
    Observed<double> backgroundHistoryInterval_{5.0};
};

}  // namespace varnel
