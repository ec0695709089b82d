#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "Core/Network/InterfaceByteTotals.h"
#include "Core/Samples/DemandMap.h"
#include "Core/Samples/ModuleID.h"
#include "Core/Samples/SampleBatch.h"
#include "Core/Sampling/SampleContext.h"
#include "Core/Sampling/SamplingExtensionProvider.h"
#include "Core/Sampling/SamplingExtensions.h"
#include "Core/Sampling/SamplingPlan.h"
#include "Core/Sampling/SamplingReaders.h"
#include "Foundation/Clock.h"
#include "Foundation/Executor.h"
#include "Foundation/Task.h"

namespace varnel {

/// The one object that lives on the sampling thread: it owns every built-in reader and every
/// sampling extension and runs the sampling passes that turn a SamplingPlan into a SampleBatch.
///
/// Every member runs on the worker's executor (the sampling thread in the application, a
/// ManualExecutor in tests); there are no locks. Operations interleave only where a pass waits for
/// its baseline settle: commands posted to the executor meanwhile (new inputs, extension commands)
/// run before the pass reads. A pass works from its own copy of the plan, and reads the extension
/// state as those commands left it.
///
/// The worker must outlive every pass it started. Passes must not overlap: the caller starts the
/// next one only after the previous one has returned.
class SamplingWorker {
public:
    /// The wall-clock date now; the pass reads it together with the executor's continuous now.
    using WallClock = std::function<Date()>;

    /// The interface byte totals recorded beside the last per-process traffic sample.
    struct RecordedInterfaceBytes {
        /// The timestamp of that traffic sample.
        Date date{};
        InterfaceByteTotals bytes;
    };

    /// How long a pass waits after taking baselines before it reads, so rates cover a usable span.
    static constexpr Duration settleTime = std::chrono::milliseconds(250);
    /// GPU use alone (fan control) is read about this often whatever the pass interval.
    static constexpr Duration gpuUseInterval = std::chrono::seconds(5);

    /// A worker bound to `executor` with the given readers (each must be present), reading wall-clock
    /// dates from `wallClock` (the system clock when empty). No extension, no bookkeeping yet.
    SamplingWorker(Executor& executor, SamplingReaders readers, WallClock wallClock = {});

    SamplingWorker(const SamplingWorker&) = delete;
    SamplingWorker& operator=(const SamplingWorker&) = delete;

    Executor& executor() const noexcept { return executor_; }

    // Extension commands, issued by the engine in its command order.

    /// Stores the module's extension factory, replacing an earlier one; the module's existing
    /// extension is dropped without being called and the next pass that needs it makes a new one.
    void registerExtension(ModuleID module, SamplingExtensionFactory factory);
    /// Stores the module's configuration and hands it to its extension when one exists.
    void configureExtension(ModuleID module, ExtensionConfiguration configuration);
    /// Suspends the module's extension (when made) and takes it out of use until its module is next
    /// due.
    void suspendExtension(ModuleID module);
    /// Tells every extension made so far that the system woke.
    void systemDidWake();

    // Extension bookkeeping for the loop.

    /// Pauses the extensions whose module lost all demand and resumes the paused ones whose module
    /// has demand again; returns when paused extensions next want an idle release (absent: none).
    /// Run when the worker takes a new input and at the start of every pass.
    std::optional<ContinuousInstant> reconcileExtensions(const DemandMap& demand, ContinuousInstant now);
    /// Lets paused extensions release what has idled long enough; returns the next idle deadline.
    std::optional<ContinuousInstant> releaseIdleExtensions(ContinuousInstant now);
    /// The earliest idle-release deadline among the paused extensions.
    std::optional<ContinuousInstant> nextIdleDeadline() const;
    const SamplingExtensions& extensions() const noexcept { return extensions_; }

    // The pass.

    /// One sampling pass for `plan`, as a task on the worker's executor (await it from a task
    /// running there). Decides which modules are due, lets every due reader that lacks a usable
    /// baseline take one and then, when any did, waits settleTime once (uncancellable, on the
    /// executor: queued commands run meanwhile); then reads the due readers and extensions in a
    /// fixed order into the returned batch. Never fails: a reader that yields nothing leaves its
    /// part absent.
    Task<sampling::SampleBatch> performPass(SamplingPlan plan);

    /// Resets the per-process traffic reader and forgets the recorded interface totals when the
    /// reader holds a monitor or is marked unavailable and `plan` does not want per-process
    /// traffic. Run by every pass, and by the worker when it takes a new input.
    void resetNetworkProcessesUnlessWanted(const SamplingPlan& plan);
    /// Resets the per-process traffic reader (stopping its monitor) and forgets the recorded
    /// interface totals. Run when sampling stops.
    void resetNetworkProcesses();
    /// Tells the per-process traffic reader, when `plan` wants its list, that the next pass is due
    /// at `due`, so that its source can read just ahead of it. Run by the loop after each pass.
    void prepareNextPass(ContinuousInstant due, const SamplingPlan& plan);

    /// Whether built-in module `module` is due in a pass at (`date`, `now`): not without core bits
    /// (an entry of nothing but gpuUsage and live, or no entry); a background-only entry when its
    /// background slot is due; otherwise by the plan's cadence test against its last read.
    bool isDue(ModuleID module, const SamplingPlan& plan, Date date, ContinuousInstant now) const noexcept;
    /// Whether `date` lies in another background slot than the module's last background read.
    bool backgroundSlotDue(ModuleID module, const SamplingPlan& plan, Date date) const noexcept;

    // What passes leave behind; it survives input changes and stopping.

    /// When the module, if it has its own cadence, was last read.
    std::optional<ContinuousInstant> lastBarRead(ModuleID module) const noexcept {
        return lastBarRead_[index(module)];
    }
    /// The wall-clock background slot of the module's last background read or part.
    std::optional<std::int64_t> lastBackgroundSlot(ModuleID module) const noexcept {
        return lastBackgroundSlot_[index(module)];
    }
    /// When the GPU figures were last read.
    std::optional<ContinuousInstant> lastGPURead() const noexcept { return lastGPURead_; }
    /// The interface totals recorded beside the last per-process traffic sample.
    const std::optional<RecordedInterfaceBytes>& listInterfaceBytes() const noexcept {
        return listInterfaceBytes_;
    }

private:
    /// The working values of one pass.
    struct PassState;

    SampleContext makeContext(std::optional<ModuleID> module, const SamplingPlan& plan,
                              const PassState& pass) const;
    void markBackgroundRead(ModuleID module, bool part, const SamplingPlan& plan, PassState& pass);
    template <typename Sample>
    void readModule(ModuleID module, MetricProvider<Sample>& reader, std::optional<Sample>& field,
                    const SamplingPlan& plan, PassState& pass);
    void takeBaselines(const SamplingPlan& plan, PassState& pass);
    void readExtensions(const SamplingPlan& plan, PassState& pass, sampling::SampleBatch& batch);
    void fillNetworkProcessTotals(sampling::SampleBatch& batch);
    void readClocks(PassState& pass) const;

    Executor& executor_;
    WallClock wallClock_;

    // The readers, built by the platform's factory (or tests) and owned here.
    SamplingReaders readers_;

    SamplingExtensions extensions_;

    // Pass bookkeeping.
    std::array<std::optional<ContinuousInstant>, moduleCount> lastBarRead_{};
    std::array<std::optional<std::int64_t>, moduleCount> lastBackgroundSlot_{};
    std::optional<ContinuousInstant> lastGPURead_;
    std::optional<RecordedInterfaceBytes> listInterfaceBytes_;
};

}  // namespace varnel
