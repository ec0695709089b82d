#pragma once

#include <cstdint>

#include "Core/Samples/SampleBatch.h"
#include "Core/Sampling/SamplingPlan.h"
#include "Core/Sampling/SamplingWorker.h"
#include "Foundation/ManualExecutor.h"
#include "Platform/Linux/LinuxChangeNotifiers.h"

namespace varnel::bench {

/// The sampling worker with this machine's real readers, run one pass at a time on the calling
/// thread with the steady menu-bar plan: cpu with per-core figures, memory, network, disks with
/// their space and battery, no process list. Every module is due at every pass (virtual time moves
/// one bar interval per pass), so each pass reads everything the plan asks for; the readers' own
/// refresh rules (the volume list, the interface rescan) run on that virtual time. The readers get
/// the change notifiers, as in the program.
///
/// The kernel's CPU tick counters move every 10 ms: a caller that wants every pass to reach a
/// CPU sample lets at least that much real time pass between passes.
class SteadyPasses {
public:
    /// Builds the readers and runs the first passes (baselines, settle, buffers grown).
    SteadyPasses();

    /// One pass, whole.
    sampling::SampleBatch pass();

private:
    ManualExecutor executor_;
    /// The change notifiers, as the program has them: the readers rely on their reports instead
    /// of asking the kernel at each pass.
    LinuxChangeNotifiers notifiers_;
    SamplingWorker worker_;
    SamplingPlan plan_;
};

}  // namespace varnel::bench
