/*
 * Turns the kernel's raw memory counters into a memory sample. MemoryProvider keeps one
 * MemoryCounters and has its source refill it on each sample. memorySample checks for the figures
 * it cannot do without and maps the rest, and memoryPressure derives the level from the stall
 * figures.
 */
#include "Core/Readers/MemoryProvider.h"

#include <utility>

namespace varnel {

namespace {

/// Percent of stalled time from which the pressure level rises.
constexpr double stallThresholdPercent = 10;

std::uint64_t pagesFromKiB(std::uint64_t kib, std::uint64_t pageSize) noexcept {
    // A zero page size would divide by zero below, so it falls back to 4096.
    if (pageSize == 0) pageSize = 4096;
    // Divide first when the page size is whole KiB (always, in practice) so nothing overflows.
    if (pageSize % 1024 == 0) return kib / (pageSize / 1024);
    // Reached only for page sizes that are not a multiple of 1024.
    return kib * 1024 / pageSize;
}

}  // namespace

std::optional<sampling::MemoryPressure> memoryPressure(std::optional<double> someStalled10s,
                                                       std::optional<double> fullStalled10s) noexcept {
    // Without the "some" figure no level is given, even when the "full" figure was read.
    if (!someStalled10s) return std::nullopt;
    // Full stall is checked before some stall, so 12 % full with 30 % some gives critical rather
    // than warning.
    if (fullStalled10s && *fullStalled10s >= stallThresholdPercent) return sampling::MemoryPressure::critical;
    if (*someStalled10s >= stallThresholdPercent) return sampling::MemoryPressure::warning;
    return sampling::MemoryPressure::normal;
}

std::optional<sampling::MemorySample> memorySample(const MemoryCounters& c) noexcept {
    // Each of these figures is dereferenced below, so any one that is missing refuses the whole
    // sample.
    if (!c.total || !c.free || !c.activeAnon || !c.inactiveAnon || !c.activeFile || !c.inactiveFile ||
        !c.pagedInKiB || !c.pagedOutKiB || !c.swappedIn || !c.swappedOut) {
        return std::nullopt;
    }
    sampling::MemorySample s;
    s.physical = *c.total;
    s.app = *c.activeAnon + *c.inactiveAnon;
    s.wired = c.unevictable.value_or(0) + c.slabUnreclaimable.value_or(0) + c.kernelStack.value_or(0) +
              c.pageTables.value_or(0) + c.perCPU.value_or(0);
    s.compressed = c.zswap.value_or(0) + c.compressedDisks.value_or(0);
    // A pool that still holds pages after zswap was turned off is compressed memory all the same.
    s.hasCompressor = c.zswapEnabled.value_or(false) || c.compressedDisks.has_value() || s.compressed > 0;
    s.cachedFiles = *c.activeFile + *c.inactiveFile;
    s.free = *c.free;
    if (c.swapTotal && c.swapFree) {
        s.swapTotal = *c.swapTotal;
        // Held at 0 so that a SwapFree above SwapTotal gives no use instead of wrapping around.
        s.swapUsed = *c.swapTotal > *c.swapFree ? *c.swapTotal - *c.swapFree : 0;
    }
    s.pressure = memoryPressure(c.someStalled10s, c.fullStalled10s);
    if (c.available && *c.total > 0) {
        // Example: 4 GiB available of 16 GiB total gives 1 − 0.25 = 0.75; the clamp turns an
        // available above total into 0.
        const double fraction = 1.0 - static_cast<double>(*c.available) / static_cast<double>(*c.total);
        s.pressureFraction = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
    }
    s.pageIns = pagesFromKiB(*c.pagedInKiB, c.pageSize);
    s.pageOuts = pagesFromKiB(*c.pagedOutKiB, c.pageSize);
    s.swapIns = *c.swappedIn;
    s.swapOuts = *c.swappedOut;
    return s;
}

MemoryProvider::MemoryProvider(std::unique_ptr<MemorySource> source) : source_(std::move(source)) {}

std::optional<sampling::MemorySample> MemoryProvider::sample(const SampleContext& context) {
    source_->read(counters_);
    std::optional<sampling::MemorySample> sample = memorySample(counters_);
    // The timestamp comes from the context rather than from the read.
    if (sample) sample->timestamp = context.date;
    return sample;
}

}  // namespace varnel
