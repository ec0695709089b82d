#pragma once

#include <memory>
#include <optional>

#include "Core/Readers/MemorySource.h"
#include "Core/Samples/MemorySample.h"
#include "Core/Sampling/MetricProvider.h"
#include "Core/Sampling/SampleContext.h"

namespace varnel {

/// The memory level from pressure stall figures: `critical` when every task was stalled at least
/// 10 % of the last 10 s, `warning` when some task was, `normal` otherwise; absent without them.
std::optional<sampling::MemoryPressure> memoryPressure(std::optional<double> someStalled10s,
                                                       std::optional<double> fullStalled10s) noexcept;

/// Maps the kernel's counters into a sample (timestamp left default); nullopt when the memory
/// summary or the event counters lack a figure the sample cannot do without.
///
/// - app: anonymous memory, Active(anon) + Inactive(anon) (shared memory included; Linux exports
///   no purgeable count);
/// - wired: memory that cannot be reclaimed or swapped: Unevictable + SUnreclaim + KernelStack +
///   PageTables + Percpu (missing lines count 0);
/// - compressed: the zswap pool plus the compressed RAM disks' memory; hasCompressor: zswap is
///   turned on, a compressed RAM disk exists, or compressed memory is in use;
/// - cachedFiles: file-backed pages, Active(file) + Inactive(file);
/// - free: MemFree; physical: MemTotal;
/// - swap: SwapTotal and SwapTotal − SwapFree, both absent unless both lines were read;
/// - pressureFraction: 1 − MemAvailable ÷ MemTotal, held to 0…1;
/// - pageIns, pageOuts: pgpgin and pgpgout turned from KiB into pages; swapIns, swapOuts: pages.
std::optional<sampling::MemorySample> memorySample(const MemoryCounters& counters) noexcept;

/// The reader of the memory module. Needs no baseline; ignores the context's demand.
class MemoryProvider final : public MetricProvider<sampling::MemorySample> {
public:
    explicit MemoryProvider(std::unique_ptr<MemorySource> source);

    /// One reading stamped with the context's date; nullopt when the kernel's memory summary
    /// could not be read.
    std::optional<sampling::MemorySample> sample(const SampleContext& context) override;

private:
    std::unique_ptr<MemorySource> source_;
    MemoryCounters counters_;
};

}  // namespace varnel
