#pragma once

#include <memory>

#include "Core/Network/NetworkProcessReader.h"
#include "Core/Readers/BatteryReader.h"
#include "Core/Readers/DiskReader.h"
#include "Core/Readers/ProcessReader.h"
#include "Core/Samples/CPUSample.h"
#include "Core/Samples/GPUSample.h"
#include "Core/Samples/MemorySample.h"
#include "Core/Samples/NetworkSample.h"
#include "Core/Sampling/MetricProvider.h"

namespace varnel {

/// The built-in readers the sampling worker owns, handed to it whole at construction: the
/// platform's factory builds the real ones, tests build fakes. Every reader must be present.
/// After construction they are used only on the sampling thread, by the sampling pass.
struct SamplingReaders {
    std::unique_ptr<MetricProvider<sampling::CPUSample>> cpu;
    std::unique_ptr<MetricProvider<sampling::MemorySample>> memory;
    std::unique_ptr<MetricProvider<sampling::NetworkSample>> network;
    std::unique_ptr<DiskReader> disks;
    std::unique_ptr<BatteryReader> battery;
    /// The top-process lists.
    std::unique_ptr<ProcessReader> processes;
    /// Per-process network traffic.
    std::unique_ptr<NetworkProcessReader> networkProcesses;
    /// The GPU figures (shown with the cpu module, and GPU use for fan control).
    std::unique_ptr<MetricProvider<sampling::GPUSample>> gpu;
};

}  // namespace varnel
