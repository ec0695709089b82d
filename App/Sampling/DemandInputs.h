#pragma once

#include <map>
#include <optional>
#include <set>

#include "App/Launch/LaunchOptions.h"
#include "App/Sampling/DashboardAdapter.h"
#include "App/Sampling/SensorsVisibility.h"
#include "Core/Samples/Demand.h"
#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/ModuleID.h"
#include "Core/Samples/SampleBatch.h"
#include "Core/Sampling/SamplingConfiguration.h"
#include "Foundation/ExternalDeadline.h"
#include "Foundation/SamplingConditions.h"
#include "UI/Values/HistoryRange.h"
#include "UI/Values/ModuleKind.h"
#include "UI/ViewModels/PreferencesViewModel.h"

namespace varnel {

/// The snapshot from which the application computes what each module must sample.
struct DemandInputs {
    /// Only with `-headless`: the modules listed by `-modules` and the demand they get.
    struct Headless {
        std::set<ModuleKind> modules;
        Demand demand;
        friend bool operator==(const Headless&, const Headless&) = default;
    };

    /// The modules of all current status items (a combined item counts each of its modules).
    std::set<ModuleKind> shownItems;
    /// The module whose dropdown is open.
    std::optional<ModuleKind> openPopover;
    /// The range selected in the open dropdown.
    std::optional<HistoryRange> openPopoverRange;
    /// Modules not sampled for the menu bar (see `frozenModules`).
    std::set<ModuleKind> frozen;
    /// Whether a battery is present; none while unknown.
    std::optional<bool> batteryPresent;
    /// Fan control needs the GPU use.
    bool gpuUsage = false;
    std::optional<Headless> headless;

    friend bool operator==(const DemandInputs&, const DemandInputs&) = default;
};

/// The modules kept out of the menu bar's sampling while the battery is critical: network and
/// disks, each unless its own dropdown is open. Empty otherwise.
std::set<ModuleKind> frozenModules(const SamplingConditions& conditions,
                                   std::optional<ModuleKind> openPopover);

/// The demand of cpu, memory, network, disks and battery (always an entry each, possibly empty;
/// none for weather and sensors, which set their own).
std::map<ModuleID, Demand> moduleDemands(const DemandInputs& inputs, const PreferencesViewModel& preferences);

/// What the sensors and weather controllers are told is visible.
struct VisibilityFlags {
    SensorsVisibility sensors;
    bool weatherMenuBar = false;
    bool weatherPopover = false;
    friend bool operator==(const VisibilityFlags&, const VisibilityFlags&) = default;
};
VisibilityFlags visibilityFlags(const DemandInputs& inputs);

/// The history tiers the interface shows: every live tier while the settings window is open or
/// in a headless run; otherwise the open dropdown's sources at its range (live when none) and
/// the live tier of each shown cpu, memory, network or disks item drawing a history graph.
std::set<DashboardAdapter::TierKey> wantedHistoryTiers(const DemandInputs& inputs, bool settingsWindowOpen,
                                                       const PreferencesViewModel& preferences);

/// The engine's configuration from the preferences and the options; `backgroundInterval` is the
/// background-interval bridge's applied interval in seconds.
SamplingConfiguration samplingConfiguration(const PreferencesViewModel& preferences,
                                            const LaunchOptions& options, double backgroundInterval);

/// The options that override the preferences at launch: `-modules` (the listed modules first,
/// enabled, in the listed order, a repeated name taking its first place only; every other module
/// after them, disabled), `-barMode`, the opened dropdown's processes and `-backgroundHistory NO`.
void applyPreferenceOverrides(const LaunchOptions& options, PreferencesViewModel& preferences);

/// The fan-control ticks that ride the sampling loop's external deadline while fan control needs
/// them but not the GPU use (then the batches tick it): one every 10 s, 5 s of tolerance.
class FanCycles {
public:
    static constexpr Duration period = std::chrono::seconds(10);
    static constexpr Duration tolerance = std::chrono::seconds(5);

    /// The deadline to give the engine; sets the next tick `period` after `now` when none is set.
    /// Clears it and answers none when ticks are not wanted.
    std::optional<ExternalDeadline> deadline(bool wanted, ContinuousInstant now);
    /// True, clearing the next tick, when one is set and due at `now`.
    bool takeDue(ContinuousInstant now);
    const std::optional<ContinuousInstant>& next() const noexcept { return next_; }

private:
    std::optional<ContinuousInstant> next_;
};

/// The sampling module of a module kind; none for sensors and weather.
std::optional<ModuleID> samplingModule(ModuleKind kind) noexcept;

}  // namespace varnel
