/*
 * Turns a snapshot of what the interface currently shows (status items, the open dropdown, battery
 * state, headless mode) plus the preferences into what sampling must do: a Demand set per sampled
 * module, the visibility flags for sensors and weather, the history tiers worth publishing and the
 * engine's configuration. Most functions are pure reads of their arguments;
 * applyPreferenceOverrides writes the preferences, so any of the others called afterwards sees the
 * overridden modules. FanCycles holds the one piece of state here, the next fan-control tick,
 * between calls to deadline and takeDue.
 */
#include "App/Sampling/DemandInputs.h"

#include <algorithm>
#include <array>
#include <vector>

#include "Core/Sampling/BackgroundSchedule.h"

namespace varnel {

namespace {

using TierKey = DashboardAdapter::TierKey;
using HistorySource = DashboardAdapter::HistorySource;

// The kinds with a sampling module; moduleDemands walks exactly these, so each gets an entry and
// weather and sensors get none.
constexpr std::array<ModuleKind, 5> sampledKinds{ModuleKind::cpu, ModuleKind::memory, ModuleKind::network,
                                                 ModuleKind::disks, ModuleKind::battery};

// Only these styles make wantedHistoryTiers request a live tier for a shown item; cores, ring,
// meter, labeledBar and the rest do not.
bool drawsHistory(MenuBarGraph graph) {
    return graph == MenuBarGraph::bars || graph == MenuBarGraph::line || graph == MenuBarGraph::area ||
           graph == MenuBarGraph::mirror;
}

// The menu bar bits beyond `menuBar` that a module's picture needs.
Demand pictureDemand(ModuleKind kind, const MenuBarConfiguration& bar) {
    Demand demand;
    // Example: cpu with a line graph, labeled text and labeled sources `both` yields {gpu}; with a
    // cores graph and plain text it yields {perCore}.
    if (kind == ModuleKind::cpu) {
        if (bar.graph == MenuBarGraph::cores) demand.insert(Demand::perCore);
        const bool labeled = bar.graph == MenuBarGraph::labeledBar || bar.text == MenuBarText::labeled;
        if (labeled && (bar.labeled == LabeledSources::gpu || bar.labeled == LabeledSources::both))
            demand.insert(Demand::gpu);
    } else if (kind == ModuleKind::disks) {
        // Disks need the space figure when either the graph or the text shows a fill or an amount;
        // every other kind returns an empty demand.
        const bool graph = bar.graph == MenuBarGraph::ring || bar.graph == MenuBarGraph::meter ||
                           bar.graph == MenuBarGraph::labeledBar;
        const bool text = bar.text == MenuBarText::percent || bar.text == MenuBarText::labeled ||
                          bar.text == MenuBarText::amount;
        if (graph || text) demand.insert(Demand::diskSpace);
    }
    return demand;
}

// No kind maps to gpu; wantedHistoryTiers adds the gpu tier alongside a cpu dropdown instead.
std::optional<HistorySource> historySource(ModuleKind kind) {
    switch (kind) {
        case ModuleKind::cpu:
            return HistorySource::cpu;
        case ModuleKind::memory:
            return HistorySource::memory;
        case ModuleKind::network:
            return HistorySource::network;
        case ModuleKind::disks:
            return HistorySource::disks;
        case ModuleKind::battery:
            return HistorySource::battery;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Must cover every kind in sampledKinds, since moduleDemands dereferences the result for each of
// them.
std::optional<ModuleID> samplingModule(ModuleKind kind) noexcept {
    switch (kind) {
        case ModuleKind::cpu:
            return ModuleID::cpu;
        case ModuleKind::memory:
            return ModuleID::memory;
        case ModuleKind::network:
            return ModuleID::network;
        case ModuleKind::disks:
            return ModuleID::disks;
        case ModuleKind::battery:
            return ModuleID::battery;
        default:
            return std::nullopt;
    }
}

std::set<ModuleKind> frozenModules(const SamplingConditions& conditions,
                                   std::optional<ModuleKind> openPopover) {
    std::set<ModuleKind> frozen;
    // Example: battery critical and the disks dropdown open gives {network}; not critical gives an
    // empty set whatever is open.
    if (!conditions.isBatteryCritical) return frozen;
    for (ModuleKind kind : {ModuleKind::network, ModuleKind::disks})
        if (openPopover != kind) frozen.insert(kind);
    return frozen;
}

std::map<ModuleID, Demand> moduleDemands(const DemandInputs& inputs,
                                         const PreferencesViewModel& preferences) {
    std::map<ModuleID, Demand> result;
    for (ModuleKind kind : sampledKinds) {
        const ModuleSettings settings = preferences.settings(kind);
        Demand demand;
        // Headless runs ignore status items and dropdowns: listed modules get the headless demand,
        // the rest nothing, though background and gpuUsage below still apply.
        if (inputs.headless) {
            if (inputs.headless->modules.contains(kind)) demand = inputs.headless->demand;
        } else {
            const bool batteryUnknown = !inputs.batteryPresent.has_value();
            // While battery presence is unknown, an enabled battery module is sampled for the menu
            // bar as though shown. A frozen kind loses its menu bar demand here but still gets
            // detail when its own dropdown is open.
            const bool inMenuBar = inputs.shownItems.contains(kind) ||
                                   (kind == ModuleKind::battery && settings.isEnabled && batteryUnknown);
            if (inMenuBar && !inputs.frozen.contains(kind)) {
                demand.insert(Demand::menuBar);
                demand.insert(pictureDemand(kind, settings.menuBar));
            }
            if (inputs.openPopover == kind) {
                demand.insert(Demand::detail);
                if (settings.showsProcesses) demand.insert(Demand::processes);
            }
        }
        // Background history for battery is dropped only when the battery is known to be absent;
        // unknown counts as present.
        const bool batteryMayExist = inputs.batteryPresent.value_or(true);
        if (settings.isEnabled && settings.keepsBackgroundHistory &&
            (kind != ModuleKind::battery || batteryMayExist))
            demand.insert(Demand::background);
        // GPU use for fan control is requested through the cpu module, the only one that carries
        // it.
        if (kind == ModuleKind::cpu && inputs.gpuUsage) demand.insert(Demand::gpuUsage);
        result[*samplingModule(kind)] = demand;
    }
    return result;
}

VisibilityFlags visibilityFlags(const DemandInputs& inputs) {
    VisibilityFlags flags;
    // Headless: every flag stays false.
    if (inputs.headless) return flags;
    flags.sensors.menuBar = inputs.shownItems.contains(ModuleKind::sensors);
    flags.sensors.popover = inputs.openPopover == ModuleKind::sensors;
    flags.sensors.cpuPopover = inputs.openPopover == ModuleKind::cpu;
    flags.weatherMenuBar = inputs.shownItems.contains(ModuleKind::weather);
    flags.weatherPopover = inputs.openPopover == ModuleKind::weather;
    return flags;
}

std::set<TierKey> wantedHistoryTiers(const DemandInputs& inputs, bool settingsWindowOpen,
                                     const PreferencesViewModel& preferences) {
    std::set<TierKey> tiers;
    // All six sources at the live range, whatever dropdown or items are shown.
    if (settingsWindowOpen || inputs.headless) {
        for (HistorySource source : {HistorySource::cpu, HistorySource::memory, HistorySource::network,
                                     HistorySource::disks, HistorySource::gpu, HistorySource::battery})
            tiers.insert({source, HistoryRange::live});
        return tiers;
    }
    if (inputs.openPopover) {
        // A dropdown without a selected range uses live; a cpu dropdown also pulls the gpu tier at
        // the same range, and sensors or weather dropdowns add nothing.
        const HistoryRange range = inputs.openPopoverRange.value_or(HistoryRange::live);
        if (const std::optional<HistorySource> source = historySource(*inputs.openPopover)) {
            tiers.insert({*source, range});
            if (*source == HistorySource::cpu) tiers.insert({HistorySource::gpu, range});
        }
    }
    // Battery is left out, so a shown battery item never asks for a tier; the dereference holds
    // because each of these four has a history source.
    for (ModuleKind kind : {ModuleKind::cpu, ModuleKind::memory, ModuleKind::network, ModuleKind::disks}) {
        if (inputs.shownItems.contains(kind) && drawsHistory(preferences.settings(kind).menuBar.graph))
            tiers.insert({*historySource(kind), HistoryRange::live});
    }
    return tiers;
}

SamplingConfiguration samplingConfiguration(const PreferencesViewModel& preferences,
                                            const LaunchOptions& options, double backgroundInterval) {
    using namespace std::chrono_literals;
    SamplingConfiguration configuration(SamplingConfiguration::defaultBarInterval,
                                        SamplingConfiguration::defaultDetailInterval, 2.5, 5, 8, 3s, 10s);
    // A launch option's sampling interval takes precedence over the preference.
    configuration.setInterval(
        SamplingConfiguration::barInterval(options.samplingInterval.value_or(preferences.updateInterval())));
    double detail = options.popoverInterval.value_or(preferences.popoverInterval());
    // A detail interval outside popoverIntervalOptions falls back to 2 seconds, e.g. an unlisted 7
    // becomes 2.
    if (std::ranges::find(PreferencesViewModel::popoverIntervalOptions, detail) ==
        PreferencesViewModel::popoverIntervalOptions.end())
        detail = 2;
    configuration.setDetailInterval(
        std::chrono::duration_cast<Duration>(std::chrono::duration<double>(detail)));
    // Network process sampling stays on unless the launch option turns it off.
    configuration.setNetworkProcesses(options.networkProcesses.value_or(true));
    const std::vector<ModuleSettings>& modules = preferences.modules();
    // The top-process count is 8 with no modules, otherwise the largest module count but at least
    // 3: counts {5, 10} give 10, {1} gives 3.
    std::int64_t count = 8;
    if (!modules.empty()) {
        count = 3;
        for (const ModuleSettings& settings : modules)
            count = std::max(count, settings.processCount);
    }
    configuration.setTopProcessCount(count);
    configuration.setDiskSpaceVolume(preferences.settings(ModuleKind::disks).menuBar.diskVolume);
    configuration.setBackgroundInterval(BackgroundSchedule::interval(backgroundInterval));
    return configuration;
}

void applyPreferenceOverrides(const LaunchOptions& options, PreferencesViewModel& preferences) {
    // Example: current [cpu, memory, network] with `-modules network cpu network` becomes [network
    // on, cpu on, memory off].
    if (options.modules) {
        const std::vector<ModuleSettings>& current = preferences.modules();
        std::vector<ModuleSettings> modules;
        auto listed = [&](ModuleKind kind) {
            return std::ranges::any_of(modules, [kind](const ModuleSettings& s) { return s.kind == kind; });
        };
        for (ModuleKind kind : *options.modules) {
            if (listed(kind)) continue;  // a repeated name keeps its first place and adds nothing
            ModuleSettings settings = preferences.settings(kind);
            settings.isEnabled = true;
            modules.push_back(std::move(settings));
        }
        for (ModuleSettings settings : current) {
            if (listed(settings.kind)) continue;
            settings.isEnabled = false;
            modules.push_back(std::move(settings));
        }
        preferences.setModules(std::move(modules));
    }
    if (options.barMode) preferences.setBarMode(*options.barMode);
    // Processes are forced on only when the opened dropdown's module is in the list; otherwise the
    // preferences are not rewritten.
    if (options.openPopover && options.popoverProcesses) {
        std::vector<ModuleSettings> modules = preferences.modules();
        bool found = false;
        for (ModuleSettings& settings : modules) {
            if (settings.kind != *options.openPopover) continue;
            settings.showsProcesses = true;
            found = true;
        }
        if (found) preferences.setModules(std::move(modules));
    }
    // Compares the optional to false, so only an explicit NO clears background history; an absent
    // or true option leaves it.
    if (options.backgroundHistory == false) {
        std::vector<ModuleSettings> modules = preferences.modules();
        for (ModuleSettings& settings : modules)
            settings.keepsBackgroundHistory = false;
        preferences.setModules(std::move(modules));
    }
}

// A pending tick is kept, so repeated calls do not push it back: deadline(true, 0) gives 10 s, and
// deadline(true, 4) still gives 10 s, each with 5 s tolerance.
std::optional<ExternalDeadline> FanCycles::deadline(bool wanted, ContinuousInstant now) {
    if (!wanted) {
        next_.reset();
        return std::nullopt;
    }
    if (!next_) next_ = now + period;
    return ExternalDeadline{*next_, tolerance};
}

// Clearing lets the next deadline call start a fresh period from its own `now`: due at 10,
// takeDue(12) answers true and deadline(true, 12) then sets 22.
bool FanCycles::takeDue(ContinuousInstant now) {
    if (!next_ || *next_ > now) return false;
    next_.reset();
    return true;
}

}  // namespace varnel
