#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UI/Settings/ModuleSettingsBinding.h"
#include "UI/Settings/PickerRow.h"
#include "UI/Values/CoreLevel.h"
#include "UI/Values/MenuBarConfiguration.h"
#include "UI/Values/ModuleKind.h"
#include "UI/Values/NetworkUnit.h"
#include "UI/Values/VolumeInfo.h"

namespace varnel {

class DashboardModel;

/// Which conditional rows of a module page's "In the menu bar" section are shown for a kind and its
/// current status item configuration (graph and text). A row that is not shown keeps its stored
/// value.
struct ModulePaneRows {
    bool show = false;         // "Show": cpu, with text labeled or graph labeledBar
    bool cores = false;        // "Cores" and "One column per core type": cpu with graph cores
    bool memoryValue = false;  // "Value": memory, text percent/labeled or graph bars/area/ring/labeledBar
    bool disk = false;         // "Disk": disks, text percent/labeled/amount or graph ring/meter/labeledBar
    bool scale = false;        // "Scale" and "Decimal places": network with text rates/labeledRates
    bool statusDot = false;    // "Connection status dot": network always
    bool graphNote = false;    // the cost note: graph bars, line, area, cores or mirror

    friend bool operator==(const ModulePaneRows&, const ModulePaneRows&) = default;
};

ModulePaneRows modulePaneRows(ModuleKind kind, const MenuBarConfiguration& config);

/// The entries of the "Disk" picker for the mounted `volumes` and the stored choice `stored`:
/// "Startup disk" (the volume that holds "/", selecting no volume), then every volume that is not
/// the startup volume, in order, under its name; then, when `stored` names no mounted volume,
/// "Disk not connected" selecting the stored id, so that the choice stays shown while its disk is
/// away.
std::vector<PickerEntry<std::optional<std::string>>> diskEntries(const std::vector<VolumeInfo>& volumes,
                                                                 const std::optional<std::string>& stored);

/// The entry the "Disk" picker shows as selected for `stored`: the stored id itself, except that the
/// id of the startup volume, which has no entry of its own, selects "Startup disk" (none). The
/// stored id stays as it is until the user picks another entry.
std::optional<std::string> diskSelection(const std::vector<VolumeInfo>& volumes,
                                         const std::optional<std::string>& stored);

/// Everything a module page shows at one moment, read from the live model: the module's settings
/// (or its kind's defaults when the list has no entry of it), the network unit, the CPU's levels,
/// the mounted volumes and the two preferences switches. Rows that are not shown are none.
struct ModulePaneContent {
    ModuleKind kind = ModuleKind::cpu;
    std::string navigationTitle;

    SwitchRow showInMenuBar;

    std::string menuBarHeader;
    /// The configuration the item preview draws.
    MenuBarConfiguration previewConfiguration{};
    /// While the panel shows the item's figure in a square box: what the box shows, and the
    /// switches below that don't change it there.
    std::optional<std::string> squareNote;
    SwitchRow icon;
    PickerRow<MenuBarGraph> graph;
    PickerRow<MenuBarText> text;
    /// Where the system reports no graphics processor (`offersGPU`), the CPU alone and a stored
    /// choice with the GPU, the reason under the label.
    std::optional<PickerRow<LabeledSources>> show;
    std::optional<PickerRow<std::optional<std::int64_t>>> cores;
    std::optional<SwitchRow> coresGrouped;
    std::optional<PickerRow<MemoryBarValue>> memoryValue;
    std::optional<PickerRow<std::optional<std::string>>> disk;
    std::optional<PickerRow<RateScale>> scale;
    std::optional<PickerRow<std::optional<std::int64_t>>> decimals;
    std::optional<SwitchRow> statusDot;
    SwitchRow colors;
    std::optional<std::string> graphNote;

    std::string dropdownHeader;
    std::optional<SwitchRow> showProcesses;
    std::optional<PickerRow<std::int64_t>> processCount;
    std::optional<SwitchRow> publicAddress;
    std::optional<std::string> publicAddressNote;
    std::optional<SwitchRow> splitClusters;
    std::vector<std::string> cardOrder;
    std::optional<std::string> footer;

    friend bool operator==(const ModulePaneContent&, const ModulePaneContent&) = default;
};

/// The page of one module whose status item is set up in the settings window (cpu, memory,
/// network, disks, battery). It reads the live model and writes through the module's settings
/// binding (whole entry, one field changed; nothing for a kind the list lacks) and, for the two
/// switches of the preferences themselves, through the preferences. Holds no settings of its own.
/// Main thread only; the dashboard model outlives it.
class ModulePaneModel {
public:
    ModulePaneModel(ModuleKind kind, DashboardModel& model);

    ModuleKind kind() const noexcept { return kind_; }
    const ModuleSettingsBinding& binding() const noexcept { return binding_; }

    /// The page now; reads what it shows observably. Numbers are written in the current locale.
    ModulePaneContent content() const;

    /// Edits one field of the module's settings.
    void edit(const std::function<void(ModuleSettings&)>& change) const { binding_.edit(change); }
    void setLookUpPublicAddress(bool on) const;
    void setCPUSplitClusters(bool on) const;

    /// The process counts "Processes in list" offers, in order.
    static constexpr std::array<std::int64_t, 4> processCounts{3, 5, 8, 10};
    /// The fixed decimal places "Decimal places" offers after "Automatic".
    static constexpr std::array<std::int64_t, 3> decimalPlaces{0, 1, 2};

private:
    ModuleKind kind_;
    DashboardModel& model_;
    ModuleSettingsBinding binding_;
};

}  // namespace varnel
