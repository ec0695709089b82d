#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "UI/Settings/PickerRow.h"
#include "UI/Values/BarMode.h"
#include "UI/Values/BarPrecision.h"
#include "UI/Values/ModuleKind.h"
#include "UI/Values/ModuleSettings.h"
#include "UI/Values/OwnCPUUseState.h"
#include "UI/Values/VNActions.h"

namespace varnel {

class DashboardModel;

/// A switch of one module on the Performance page: the module's badge and title, bound to one
/// field of the module's settings.
struct ModuleSwitchRow {
    ModuleKind kind = ModuleKind::cpu;
    SwitchRow row;

    friend bool operator==(const ModuleSwitchRow&, const ModuleSwitchRow&) = default;
};

/// Everything the Performance page shows at one moment apart from its three sections of their
/// own (own CPU use, history on disk, exact power), read from the live model. Interval entries
/// carry their number of seconds and the short duration text ("2 s", "1 min").
struct PerformancePaneContent {
    std::string navigationTitle;

    std::string intervalsHeader;
    PickerRow<double> updateInterval;
    PickerRow<double> popoverInterval;
    std::vector<std::string> intervalNotes;

    std::string menuBarHeader;
    PickerRow<BarPrecision> barPrecision;
    PickerRow<BarMode> barMode;
    std::vector<std::string> menuBarNotes;

    std::string processListsHeader;
    std::vector<ModuleSwitchRow> processLists;
    std::string processListsNote;

    std::string backgroundHeader;
    PickerRow<double> backgroundInterval;
    std::vector<ModuleSwitchRow> background;
    std::vector<std::string> backgroundNotes;

    /// The "Sensors" section: none when the module list has no sensors entry, or where the machine
    /// exposes no energy counters (the CPU's frequency and power can't be read there).
    std::string sensorsHeader;
    std::optional<SwitchRow> sensorsPerformance;
    std::string sensorsNote;

    std::string closingNote;

    friend bool operator==(const PerformancePaneContent&, const PerformancePaneContent&) = default;
};

/// Whether any of `modules` keeps background history and counts: weather never counts, sensors
/// only while enabled, every other kind whether shown or hidden.
bool keepsAnyBackgroundHistory(std::span<const ModuleSettings> modules);

/// The Performance page: the intervals, precision, mode, process lists, background history and
/// the sensors' performance rows, each written at once into the preferences (module fields through
/// the module's settings binding: the whole entry with one field changed). Holds no settings; its
/// only state is the own CPU use read when the page last came on screen. Main thread only; the
/// dashboard model outlives it.
class PerformancePaneModel {
public:
    PerformancePaneModel(DashboardModel& model, VNActions actions);

    /// The page now; reads what it shows observably.
    PerformancePaneContent content() const;
    /// `keepsAnyBackgroundHistory` of the available modules.
    bool keepsAnyBackgroundHistory() const;

    /// What the page does each time it comes on screen, in this order: reads the own CPU use,
    /// asks the energy counters for a fresh status, and, when the disk history is available,
    /// recalculates its size.
    void appear();
    /// The own CPU use read at the last appearance; none before the first and when the
    /// application does not measure it.
    const std::optional<OwnCPUUseState>& ownUse() const noexcept { return ownUse_; }

    void setUpdateInterval(double seconds) const;
    void setPopoverInterval(double seconds) const;
    void setBackgroundHistoryInterval(double seconds) const;
    void setBarPrecision(BarPrecision precision) const;
    void setBarMode(BarMode mode) const;
    void setShowsProcesses(ModuleKind kind, bool on) const;
    void setKeepsBackgroundHistory(ModuleKind kind, bool on) const;
    void setShowsSensorsPerformance(bool on) const;

    DashboardModel& dashboard() const noexcept { return model_; }

private:
    DashboardModel& model_;
    VNActions actions_;
    std::optional<OwnCPUUseState> ownUse_;
};

}  // namespace varnel
