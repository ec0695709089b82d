/*
 * Turns the consumers' demand, the configuration and the conditions into a SamplingPlan, then
 * answers per-module questions from the plan's fields. The constructor takes one of three paths:
 * user away, where only cpu's gpuUsage survives at a fixed slow cadence; every entry
 * background-only, where the plan follows the background schedule; or the normal path, which
 * filters each entry, stretches intervals under power limits and applies floors. cadence feeds
 * hasOwnCadence, which feeds isDue and maxBaselineAge. SamplingPlanMemo keeps the last plan and
 * rebuilds only when one of its three inputs differs.
 */
#include "Core/Sampling/SamplingPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Sampling/BackgroundSchedule.h"

namespace varnel {

namespace {

using namespace std::chrono_literals;

constexpr Duration awayInterval = 10s;
constexpr Duration awayTolerance = 5s;
constexpr Duration awayBackgroundInterval = 5s;
/// The slowest base interval while GPU use is wanted (fan control reads it about every 5 s).
constexpr Duration gpuUseInterval = 5s;
constexpr Duration liveInterval = 500ms;
constexpr Duration constrainedLiveInterval = 1250ms;
constexpr Duration minimumBaselineAge = 5s;

constexpr Demand backgroundOnly = Demand::background;

/// The duration nearest to d × factor, saturating at the ends of the duration range.
Duration scaled(Duration d, double factor) noexcept {
    // For example, 2 s with a factor of 2.5 gives 5 s; out-of-range products saturate instead of
    // overflowing llround.
    const double product = static_cast<double>(d.count()) * factor;
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // NaN fails every comparison below, so it is caught first and the duration comes back
    // unscaled.
    if (std::isnan(product)) return d;
    if (product >= limit) return Duration::max();
    if (product <= -limit) return Duration::min();
    return Duration(std::llround(product));
}

constexpr bool isBuiltIn(ModuleID module) noexcept {
    return module != ModuleID::weather && module != ModuleID::sensors;
}

constexpr bool isExtension(ModuleID module) noexcept { return !isBuiltIn(module); }

/// The plan's background-only test: the entry without gpuUsage and live is exactly {background}.
constexpr bool isBackgroundOnlyEntry(Demand entry) noexcept {
    return entry.subtracting({Demand::gpuUsage, Demand::live}) == backgroundOnly;
}

// True as soon as one present entry shares any bit with `part`; it does not need every bit of
// `part`.
bool anyEntryHolds(const DemandMap& demand, Demand part) noexcept {
    for (ModuleID module : allModuleIDs) {
        if (demand.contains(module) && !demand.valueOr(module).isDisjointWith(part)) return true;
    }
    return false;
}

}  // namespace

SamplingPlan::SamplingPlan(const DemandMap& given, const SamplingConfiguration& configuration,
                           const SamplingConditions& conditions)
    : topProcessCount(std::max<std::int64_t>(configuration.topProcessCount(), 0)),
      processInterval(configuration.processInterval()),
      diskSpaceVolume(configuration.diskSpaceVolume()),
      allowsNetworkProcesses(configuration.networkProcesses()),
      networkProcessesAnswerTimeout(configuration.networkProcessesAnswerTimeout()) {
    // Taken from the given demand, not the effective one, so GPU use for fan control counts even
    // while the user is away.
    const std::optional<Demand> givenCPU = given.find(ModuleID::cpu);
    const bool hasGPUUse = givenCPU && givenCPU->contains(Demand::gpuUsage);

    // Without GPU use the away plan's demand stays empty, and all four durations just take the
    // configured interval.
    if (conditions.isUserAway()) {
        // Only the GPU use that fan control asks for survives, read every 10 s.
        backgroundInterval = awayBackgroundInterval;
        isBackgroundOnly = false;
        if (hasGPUUse) {
            demand.set(ModuleID::cpu, Demand::gpuUsage);
            interval = baseInterval = barInterval = awayInterval;
            tolerance = awayTolerance;
        } else {
            interval = baseInterval = barInterval = tolerance = configuration.interval();
        }
        return;
    }

    const bool isCritical = conditions.isBatteryCritical;
    const bool backgroundAllowed = !conditions.isLowPowerMode && !isCritical;
    // With a low battery the background period is stretched, e.g. 60 s with a multiplier of 2.5
    // becomes 150 s.
    backgroundInterval = conditions.isBatteryLow ? scaled(configuration.backgroundInterval(),
                                                          configuration.constrainedMultiplier())
                                                 : configuration.backgroundInterval();

    // Effective demand.
    for (ModuleID module : allModuleIDs) {
        const std::optional<Demand> entry = given.find(module);
        if (!entry) continue;
        const Demand d = *entry;
        // live is kept only for extension modules, before the background-only test so it survives
        // there too; a critical battery drops it.
        if (isExtension(module) && d.contains(Demand::live) && !isCritical) demand.add(module, Demand::live);
        if (d.isBackgroundOnly()) {
            // History-only reading: nothing but the background bit is carried over.
            if (backgroundAllowed) demand.add(module, Demand::background);
            continue;
        }
        // gpuUsage is put back on cpu after the loop and live was handled above, so live on a
        // built-in module never reaches the effective demand.
        Demand parts = d.subtracting({Demand::gpuUsage, Demand::live});
        if (parts.isEmpty()) continue;
        // Background stays beside visible parts only where the pass reads it as an extra part:
        // the extension modules, and cpu when no full GPU sample or detail read covers it.
        const bool dropsBackground =
            !backgroundAllowed || (isBuiltIn(module) && module != ModuleID::cpu) ||
            (module == ModuleID::cpu && !d.isDisjointWith({Demand::gpu, Demand::detail}));
        if (dropsBackground) parts = parts.subtracting(Demand::background);
        if (!parts.isEmpty()) demand.add(module, parts);
    }

    // Any GPU use keeps the plan off the background-only path, since cpu then holds more than
    // background.
    if (hasGPUUse) {
        demand.add(ModuleID::cpu, Demand::gpuUsage);
    } else if (!demand.isEmpty()) {
        bool everyEntryBackground = true;
        for (ModuleID module : allModuleIDs) {
            if (demand.contains(module) && demand.valueOr(module) != backgroundOnly)
                everyEntryBackground = false;
        }
        // Reached only when each entry is exactly {background}; an extension entry that kept live
        // stays on the normal path.
        if (everyEntryBackground) {
            isBackgroundOnly = true;
            interval = baseInterval = barInterval = backgroundInterval;
            tolerance = BackgroundSchedule::tolerance(backgroundInterval);
            return;
        }
    }

    const bool hasDetail = anyEntryHolds(demand, Demand::detail);
    // Detail shortens the base to the detail interval only when that is shorter than the
    // configured one.
    Duration base = hasDetail ? std::min(configuration.detailInterval(), configuration.interval())
                              : configuration.interval();
    Duration bar = configuration.interval();

    // Stretching: the critical factor wins over the constrained one.
    std::optional<double> factor;
    if (isCritical) {
        factor = configuration.criticalMultiplier();
    } else if (conditions.isLowPowerMode || conditions.isBatteryLow) {
        factor = configuration.constrainedMultiplier();
    }
    // A factor of 1 or less is ignored, so stretching never shortens an interval; the process
    // interval is also held at or above the constrained one.
    if (factor && *factor > 1) {
        base = scaled(base, *factor);
        bar = scaled(bar, *factor);
        processInterval = std::max(configuration.constrainedProcessInterval(),
                                   scaled(configuration.processInterval(), *factor));
    }

    // Floors.
    if (!anyEntryHolds(demand, Demand::visible)) {
        if (hasGPUUse) base = gpuUseInterval;
        base = std::max(base, SamplingConfiguration::minimumInterval);
        bar = base;
    } else {
        if (hasGPUUse) base = std::min(base, gpuUseInterval);
        base = std::max(base, SamplingConfiguration::minimumInterval);
        // Keeps barInterval at or above baseInterval, as the header promises.
        bar = std::max(base, bar);
    }

    if (anyEntryHolds(demand, Demand::live)) {
        // For example, a 2 s base with live gives 500 ms passes and 125 ms tolerance, while
        // baseInterval stays 2 s, so modules on that cadence skip passes.
        interval = std::min(base, conditions.isEnergyConstrained() ? constrainedLiveInterval : liveInterval);
        tolerance = interval / 4;
    } else {
        interval = base;
        // Detail halves the allowed lateness: a 2 s interval gets 0.5 s with detail, 1 s without.
        tolerance = hasDetail ? interval / 4 : interval / 2;
    }
    baseInterval = base;
    barInterval = bar;
    isBackgroundOnly = false;
}

std::optional<Duration> SamplingPlan::cadence(ModuleID module) const noexcept {
    const std::optional<Demand> entry = demand.find(module);
    // Checked before the built-in test, so a built-in module with detail gets the base cadence
    // rather than the bar one.
    if (entry && entry->contains(Demand::detail)) return baseInterval;
    if (isBuiltIn(module)) return barInterval;
    if (entry && entry->contains(Demand::menuBar)) return baseInterval;
    return std::nullopt;
}

bool SamplingPlan::hasOwnCadence(ModuleID module) const noexcept {
    const std::optional<Demand> entry = demand.find(module);
    // Background reads follow the wall-clock slots, not a cadence.
    if (entry && isBackgroundOnlyEntry(*entry)) return false;
    const std::optional<Duration> own = cadence(module);
    // A module has its own cadence only when passes come more often than it needs, e.g. 500 ms
    // passes against a 2 s bar cadence.
    return own && interval < *own;
}

bool SamplingPlan::isDue(ModuleID module, std::optional<ContinuousInstant> lastRead,
                         ContinuousInstant now) const noexcept {
    if (!hasOwnCadence(module) || !lastRead) return true;
    // hasOwnCadence implies a cadence.
    return now - *lastRead >= *cadence(module) - interval / 2;
}

Duration SamplingPlan::maxBaselineAge(std::optional<ModuleID> module) const noexcept {
    Duration span = interval;
    if (module) {
        const std::optional<Demand> entry = demand.find(*module);
        if (entry && isBackgroundOnlyEntry(*entry)) {
            span = std::max(interval, backgroundInterval);
        } else if (hasOwnCadence(*module)) {
            span = *cadence(*module);
        }
    }
    // Three spans, never under 5 s: a 1 s interval gives 5 s, a background entry with a 60 s
    // background period gives 180 s.
    return std::max(minimumBaselineAge, span * 3);
}

bool SamplingPlan::wantsProcesses() const noexcept {
    if (topProcessCount < 1) return false;
    const Demand wanted{Demand::detail, Demand::processes};
    // detail and processes must sit in the same entry; network is left out because its processes
    // bit means per-process traffic.
    for (ModuleID module : {ModuleID::cpu, ModuleID::memory, ModuleID::disks, ModuleID::battery}) {
        const std::optional<Demand> entry = demand.find(module);
        if (entry && entry->contains(wanted)) return true;
    }
    return false;
}

bool SamplingPlan::wantsProcessStorage() const noexcept {
    const std::optional<Demand> entry = demand.find(ModuleID::disks);
    return topProcessCount >= 1 && entry && entry->contains({Demand::detail, Demand::processes});
}

bool SamplingPlan::wantsNetworkProcesses() const noexcept {
    const std::optional<Demand> entry = demand.find(ModuleID::network);
    return allowsNetworkProcesses && topProcessCount >= 1 && entry &&
           entry->contains({Demand::detail, Demand::processes});
}

bool SamplingPlan::wantsGPU(const DemandMap& demand) noexcept {
    const std::optional<Demand> entry = demand.find(ModuleID::cpu);
    if (!entry) return false;
    return !entry->isDisjointWith({Demand::gpu, Demand::detail}) || isBackgroundOnlyEntry(*entry);
}

bool SamplingPlan::needsImmediatePass(const SamplingPlan& old) const noexcept {
    for (ModuleID module : allModuleIDs) {
        const std::optional<Demand> entry = demand.find(module);
        if (!entry) continue;
        // The background bit is ignored; an entry with only background, or a module that lost
        // parts, never triggers a pass here.
        const Demand parts = entry->subtracting(Demand::background);
        if (parts.isEmpty()) continue;
        const std::optional<Demand> before = old.demand.find(module);
        if (!before || !before->contains(parts)) return true;
    }
    // A shorter interval only counts outside background-only plans, which follow wall-clock slots
    // instead.
    return interval < old.interval && !isBackgroundOnly;
}

SamplingPlanMemo::SamplingPlanMemo()
    : configuration_(SamplingConfiguration::defaultBarInterval, SamplingConfiguration::defaultDetailInterval,
                     2.5, 5, 8, 3s, 10s),
      conditions_{.isSessionActive = true} {}

const SamplingPlan& SamplingPlanMemo::plan(const DemandMap& demand,
                                           const SamplingConfiguration& configuration,
                                           const SamplingConditions& conditions) {
    // plan_ is tested first, so inputs that happen to equal the defaults still build on the first
    // request.
    if (plan_ && demand == demand_ && configuration == configuration_ && conditions == conditions_)
        return *plan_;
    // Replacing the stored plan invalidates references handed out by earlier requests.
    plan_.emplace(demand, configuration, conditions);
    demand_ = demand;
    configuration_ = configuration;
    conditions_ = conditions;
    ++builds_;
    return *plan_;
}

}  // namespace varnel
