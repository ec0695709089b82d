#pragma once

#include "EnergyHelper/Sampler/SamplerSettings.h"
#include "Foundation/Diagnostics.h"

namespace varnel {

/// One run of the sampler: at the start and then every interval, on absolute CLOCK_BOOTTIME
/// deadlines, it reads the measured zones and publishes them as the snapshot, `count` times, and
/// returns 0 one interval after the last sample (so a run lasts count × interval). The zones are
/// those that read at the first sample.
///
/// Returns 1 when no zone reads at the first sample, when a zone stops reading later (it
/// vanished), or when the snapshot cannot be written; on SIGTERM, read from the signalfd
/// `terminationSignal`, it removes the snapshot and returns 0. `log` says why it failed.
int runEnergySampler(const SamplerArguments& arguments, const SamplerPaths& paths, int terminationSignal,
                     const Diagnostics& log);

}  // namespace varnel
