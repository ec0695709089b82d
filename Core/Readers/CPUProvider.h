#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Readers/CPUSource.h"
#include "Core/Readers/CPUTicks.h"
#include "Core/Readers/CPUTopology.h"
#include "Core/Samples/CPUSample.h"
#include "Core/Sampling/MetricProvider.h"
#include "Core/Sampling/SampleContext.h"

namespace varnel {

/// The reader of the cpu module: turns the kernel's cumulative tick counters into the shares of
/// user and system time of the whole machine, of each logical CPU and of each performance level,
/// and adds the load average and the boot time.
///
/// Per-core work (per-CPU ticks, per-level sums) is done when the context's demand holds `detail`
/// or `perCore`, and besides once from the first reads, unasked (without a baseline of its own):
/// the CPU dropdown opened first then lays out its Cores card with those figures, rather than
/// growing by it under the pointer once its own first reading comes. Each read measures from the
/// previous read or baseline.
class CPUProvider final : public MetricProvider<sampling::CPUSample> {
public:
    /// Takes the boot time from `source` at once; everything else is read on demand.
    explicit CPUProvider(std::unique_ptr<CPUSource> source);

    /// True when the whole-machine baseline is absent or older than the context allows, or, with
    /// per-core demand, when the per-core baseline is.
    bool needsBaseline(const SampleContext& context) override;

    /// Stores the counters read now with the context's instant; a part that cannot be read keeps
    /// its old baseline.
    void takeBaseline(const SampleContext& context) override;

    /// One reading since the previous one. nullopt when the ticks cannot be read, on the first
    /// read (which only stores the baseline) and when no tick elapsed (the old baseline stays).
    /// Per-core figures are empty when they were not asked for, could not be read, or when the
    /// previous per-core ticks are absent or were taken on another set of CPUs.
    std::optional<sampling::CPUSample> sample(const SampleContext& context) override;

    const std::optional<CPUTopology>& topology() const noexcept { return topology_; }
    Date bootTime() const noexcept { return bootTime_; }

private:
    static bool wantsPerCore(const SampleContext& context) noexcept;
    // Asked for, or the first per-core figures not tried yet.
    bool readsPerCore(const SampleContext& context) const noexcept;
    void discoverTopology(std::span<const std::int64_t> ids);
    void fillPerCore(sampling::CPUSample& sample);

    std::unique_ptr<CPUSource> source_;
    std::optional<CPUTopology> topology_;
    std::optional<Baseline<CPUTicks>> totalBaseline_;
    std::optional<Baseline<std::vector<CoreTicks>>> coreBaseline_;
    /// Whether the first per-core figures were tried (read from a per-core baseline, or found
    /// unreadable).
    bool firstCoresTried_ = false;
    /// Scratch buffer for each per-core read; keeps its storage between reads.
    std::vector<CoreTicks> coreTicks_;
    /// Per-level user, system and total tick sums; keeps its storage between reads.
    std::vector<std::array<std::uint64_t, 3>> levelSums_;
    std::vector<std::int64_t> ids_;
    CPUKindRecords kinds_;
    Date bootTime_{};
};

}  // namespace varnel
