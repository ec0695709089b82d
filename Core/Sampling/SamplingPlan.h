#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Core/Samples/DemandMap.h"
#include "Core/Samples/ModuleID.h"
#include "Core/Sampling/SamplingConfiguration.h"
#include "Foundation/Clock.h"
#include "Foundation/SamplingConditions.h"

namespace varnel {

/// Everything the sampling loop needs for its next passes, derived from the consumers' demand,
/// the configuration and the conditions: which modules and parts are read, the cadences, how
/// late a wake-up may be, and the process-list settings. A plain value; built on the main thread
/// (through SamplingPlanMemo) and read on the sampling thread.
///
/// Terms: an entry is background-only when its demand without gpuUsage and live is exactly
/// {background}; the built-in modules are cpu, memory, network, disks and battery; the extension
/// modules are weather and sensors.
struct SamplingPlan {
    /// The effective demand: for each module to be sampled, the parts wanted.
    DemandMap demand;
    /// Every module is read only on the background schedule.
    bool isBackgroundOnly = false;
    /// The wall-clock period of background reads.
    Duration backgroundInterval{};
    /// The pass interval: the spacing of passes.
    Duration interval{};
    /// The cadence of modules read at full rate (entries with detail, and extension modules shown
    /// in the menu bar).
    Duration baseInterval{};
    /// The cadence of built-in modules shown only in the menu bar; never shorter than baseInterval.
    Duration barInterval{};
    /// How much later than planned the loop may wake for a pass.
    Duration tolerance{};
    /// The list limit of the process readers; never negative.
    std::int64_t topProcessCount = 0;
    /// The minimum interval of the process readers.
    Duration processInterval{};
    /// The disk reader's space volume, copied from the configuration.
    std::optional<std::string> diskSpaceVolume;
    /// Copied from the configuration's networkProcesses.
    bool allowsNetworkProcesses = false;
    /// Copied from the configuration.
    Duration networkProcessesAnswerTimeout{};

    /// Builds the plan for the given inputs. Every combination of inputs yields a plan.
    SamplingPlan(const DemandMap& demand, const SamplingConfiguration& configuration,
                 const SamplingConditions& conditions);

    /// Whether the module is read less often than every pass.
    bool hasOwnCadence(ModuleID module) const noexcept;

    /// Whether the module is due in the pass that starts at `now`, given the instant of its last
    /// read (nullopt: never read). A module without its own cadence is always due; otherwise it
    /// is due once its cadence less half the pass interval has passed.
    bool isDue(ModuleID module, std::optional<ContinuousInstant> lastRead,
               ContinuousInstant now) const noexcept;

    /// The oldest counter baseline a reader may still use for the module (nullopt: reads that
    /// belong to no module, such as the process lists); never less than 5 s.
    Duration maxBaselineAge(std::optional<ModuleID> module) const noexcept;

    /// The process lists are wanted: topProcessCount ≥ 1 and the cpu, memory, disks or battery
    /// entry holds both detail and processes (network's processes means per-process traffic).
    bool wantsProcesses() const noexcept;
    /// The list by disk traffic is wanted: the process lists are, and the disks entry holds both
    /// detail and processes. Only then are the processes' storage counters read.
    bool wantsProcessStorage() const noexcept;
    /// Per-process network traffic is wanted: allowed, topProcessCount ≥ 1, and the network
    /// entry holds both detail and processes.
    bool wantsNetworkProcesses() const noexcept;
    /// A full GPU sample is wanted: the cpu entry holds gpu or detail, or is background-only.
    /// gpuUsage alone does not count.
    static bool wantsGPU(const DemandMap& demand) noexcept;

    /// Called on the new plan: whether the change from `old` calls for a pass now. True when some
    /// module, its background bit aside, gained a bit (or an entry) it lacked in `old`, or when
    /// the interval got shorter and this plan is not background-only.
    bool needsImmediatePass(const SamplingPlan& old) const noexcept;

    friend bool operator==(const SamplingPlan&, const SamplingPlan&) = default;

private:
    /// The module's cadence: baseInterval for an entry with detail, barInterval for a built-in
    /// module, baseInterval for an entry with menuBar; nullopt otherwise.
    std::optional<Duration> cadence(ModuleID module) const noexcept;
};

/// The plan of the last inputs, rebuilt only when one of them changed. Main thread only.
class SamplingPlanMemo {
public:
    /// An empty demand, the application's standard configuration, the conditions
    /// {isSessionActive}, no plan and no builds; the first request therefore always builds.
    SamplingPlanMemo();

    /// The stored plan when the inputs equal the stored ones (the returned reference stays
    /// valid until the next request); otherwise builds, stores the inputs and the new plan, and
    /// counts the build. A request with unchanged inputs allocates nothing.
    const SamplingPlan& plan(const DemandMap& demand, const SamplingConfiguration& configuration,
                             const SamplingConditions& conditions);

    const DemandMap& demand() const noexcept { return demand_; }
    const SamplingConfiguration& configuration() const noexcept { return configuration_; }
    const SamplingConditions& conditions() const noexcept { return conditions_; }
    /// The last plan built; absent until the first request.
    const std::optional<SamplingPlan>& plan() const noexcept { return plan_; }
    /// How many plans the memo has built.
    std::int64_t builds() const noexcept { return builds_; }

private:
    DemandMap demand_;
    SamplingConfiguration configuration_;
    SamplingConditions conditions_;
    std::optional<SamplingPlan> plan_;
    std::int64_t builds_ = 0;
};

}  // namespace varnel
