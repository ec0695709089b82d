#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "Foundation/Observed.h"
#include "UI/MenuBar/BarDrop.h"
#include "UI/MenuBar/BarItemSpec.h"
#include "UI/MenuBar/BarOnScreen.h"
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

    /// Puts `settings` in place of the first entry of its kind, as one announced change of
    /// `modules` (silent when the entry already equals it); the weather switch follows. Does
    /// nothing when the list has no entry of that kind: an edit of a module that is not listed is
    /// dropped, never appended.
    void replaceSettings(const ModuleSettings& settings);

    /// The entries with `isEnabled` true, in list order. Reads `modules` observably.
    std::vector<ModuleSettings> enabledModules() const;

    /// Status item arrangement. `visible` is always the kinds of the dashboard's visible modules,
    /// in their order; combined mode means `barMode` is `combined`. The reading operations read
    /// `barMode`, `modules` and `notchModules` observably. Main thread only.

    /// The wanted status items, left to right: one per visible module in the per-module
    /// arrangement; in combined mode the separate modules keep their places and the combined item
    /// stands where its first module stands (a plain module item when it has one module, nothing
    /// when it has none), drawing the notch subset on a screen with a notch.
    std::vector<BarItemSpec> barItems(const std::vector<ModuleKind>& visible,
                                      bool onNotchScreen = false) const;
    /// The combined item's modules: the visible kinds not apart, in order; empty per module.
    std::vector<ModuleKind> combinedModules(const std::vector<ModuleKind>& visible) const;
    /// The kinds of `combined` the combined item keeps on a screen with a notch: the chosen ones,
    /// or, when none of them is combined, all of `combined` below 3 kinds, else its first 2.
    std::vector<ModuleKind> notchModules(const std::vector<ModuleKind>& combined) const;
    /// Whether the combined item's dropdown shows a row to switch modules because the notch hides
    /// some of them.
    bool showsSwitcherRow(const std::vector<ModuleKind>& visible, bool onNotchScreen) const;
    /// Checks or unchecks `kind` in the notch subset of `combined` and stores the subset
    /// explicitly; unchecking the last module of the subset changes nothing.
    void setNotchModule(ModuleKind kind, bool shown, const std::vector<ModuleKind>& combined);
    /// Reorders the entries whose `isApart` equals `apart` (on or off) as a list of its own: the
    /// elements at `fromOffsets` go before the element at `toOffset` (the end when it equals the
    /// sub-list's length). Offsets outside the sub-list are ignored; a destination beyond it counts
    /// as its end. Assigns `modules` only when the order changes.
    void moveModules(bool apart, const std::set<std::size_t>& fromOffsets, std::size_t toOffset);
    /// Switches `kind` on and moves it to `drop` (in combined mode also taking `drop.apart`); the
    /// combined item's modules always stay one run. Assigns `modules` only when the list changes;
    /// nothing happens for a kind without an entry.
    void place(ModuleKind kind, const BarDrop& drop);
    /// Switches `kind` off and answers true, unless it is not visible or the only visible module.
    bool removeFromBar(ModuleKind kind, const std::vector<ModuleKind>& visible);
    /// Where moving `kind` by `offset` items (−1 left, +1 right) places it, or none when it cannot
    /// move that way.
    std::optional<BarDrop> moveDestination(ModuleKind kind, int offset,
                                           const std::vector<ModuleKind>& visible) const;
    /// Places `kind` at its `moveDestination`, when there is one.
    void move(ModuleKind kind, int offset, const std::vector<ModuleKind>& visible);
    bool canMove(ModuleKind kind, int offset, const std::vector<ModuleKind>& visible) const;
    /// Where `kind` stands in the combined arrangement, as a localised text; none per module.
    std::optional<std::string> barPlaceDescription(ModuleKind kind,
                                                   const std::vector<ModuleKind>& visible) const;
    /// The wanted items as slots, with the others' places of `onScreen` when it is given; each
    /// item slot carries its spec, an others slot none.
    std::vector<std::pair<BarOnScreen::Slot, std::optional<BarItemSpec>>> previewItems(
        const std::vector<ModuleKind>& visible, bool onNotchScreen,
        const std::optional<BarOnScreen>& onScreen) const;

private:
    /// Assigns `modules` when `list` differs from it.
    void assignModulesIfChanged(std::vector<ModuleSettings> list);
    /// The list with the combined item's modules gathered into one run (combined mode only).
    std::vector<ModuleSettings> grouped(std::vector<ModuleSettings> list) const;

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
