/*
 * Turns the cumulative tick counters of a CPUSource into user and system shares for the whole
 * machine, each logical CPU and each performance level. Readings from `sample` and `takeBaseline`
 * both update the stored baselines, so each figure covers the time since the last of either. The
 * topology is discovered on the first reading that gives a figure, and again whenever the per-CPU
 * ticks list other CPU numbers. `coreTicks_` is filled by every per-core read and then swapped
 * into the per-core baseline, so both vectors keep their storage from read to read.
 */
#include "Core/Readers/CPUProvider.h"

#include <algorithm>
#include <utility>

namespace varnel {

namespace {

// Compares only the CPU numbers, position by position, and requires equal lengths, so the same
// CPUs in another order count as different.
bool sameCPUs(const std::vector<CoreTicks>& a, const std::vector<CoreTicks>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const CoreTicks& x, const CoreTicks& y) { return x.id == y.id; });
}

bool sameCPUs(const std::vector<CoreTicks>& cores, const std::vector<std::int64_t>& ids) {
    return std::equal(cores.begin(), cores.end(), ids.begin(), ids.end(),
                      [](const CoreTicks& x, std::int64_t id) { return x.id == id; });
}

// Callers pass a nonzero `whole`; with 0 the result would be NaN or infinite.
double ratio(std::uint64_t part, std::uint64_t whole) {
    return static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

CPUProvider::CPUProvider(std::unique_ptr<CPUSource> source) : source_(std::move(source)) {
    bootTime_ = source_->bootTime();
}

bool CPUProvider::wantsPerCore(const SampleContext& context) noexcept {
    return !context.demand.intersection(Demand{Demand::detail, Demand::perCore}).isEmpty();
}

bool CPUProvider::readsPerCore(const SampleContext& context) const noexcept {
    // Stays true until the first per-core attempt is done, so the first reads fetch per-CPU ticks
    // even without per-core demand.
    return !firstCoresTried_ || wantsPerCore(context);
}

bool CPUProvider::needsBaseline(const SampleContext& context) {
    // A missing per-core baseline only matters when per-core figures are wanted; otherwise the
    // whole-machine baseline decides alone.
    if (!totalBaseline_ || totalBaseline_->isStale(context)) return true;
    if (!wantsPerCore(context)) return false;
    return !coreBaseline_ || coreBaseline_->isStale(context);
}

void CPUProvider::takeBaseline(const SampleContext& context) {
    const bool perCore = readsPerCore(context);
    const std::optional<CPUTicks> total = source_->readTicks(perCore ? &coreTicks_ : nullptr);
    if (total) totalBaseline_ = Baseline<CPUTicks>{*total, context.instant};
    // An empty `coreTicks_` means the per-CPU ticks could not be read, so the old per-core
    // baseline is kept; `assign` reuses the baseline's storage.
    if (perCore && total && !coreTicks_.empty()) {
        if (coreBaseline_) {
            coreBaseline_->counters.assign(coreTicks_.begin(), coreTicks_.end());
            coreBaseline_->instant = context.instant;
        } else {
            coreBaseline_ = Baseline<std::vector<CoreTicks>>{coreTicks_, context.instant};
        }
    }
}

void CPUProvider::discoverTopology(std::span<const std::int64_t> ids) {
    source_->readCPUKinds(ids, kinds_);
    topology_ = varnel::discoverTopology(ids, kinds_);
}

std::optional<sampling::CPUSample> CPUProvider::sample(const SampleContext& context) {
    const bool perCore = readsPerCore(context);
    const std::optional<CPUTicks> ticks = source_->readTicks(perCore ? &coreTicks_ : nullptr);
    if (!ticks) return std::nullopt;
    // The first reading has nothing to compare with; it only becomes the baseline.
    if (!totalBaseline_) {
        totalBaseline_ = Baseline<CPUTicks>{*ticks, context.instant};
        return std::nullopt;
    }
    const std::optional<sampling::CPUUsage> total = usageBetween(totalBaseline_->counters, *ticks);
    // With no elapsed tick the old baseline is kept, so the next read measures the longer interval
    // instead of another empty one.
    if (!total) return std::nullopt;
    *totalBaseline_ = Baseline<CPUTicks>{*ticks, context.instant};

    if (!topology_) {
        // When the online CPUs cannot be read, CPU 0 alone stands for the machine, so `topology_`
        // is always set past this point.
        if (!source_->readOnlineCPUs(ids_) || ids_.empty()) ids_.assign({0});
        discoverTopology(ids_);
    }

    sampling::CPUSample sample;
    sample.timestamp = context.date;
    sample.total = *total;

    if (perCore && !coreTicks_.empty()) {
        // Kernel order and ascending order must match here; the ticks' numbers are sorted and made
        // unique, because `discoverTopology` requires ascending IDs without duplicates.
        if (!sameCPUs(coreTicks_, topology_->cpuIDs)) {
            ids_.clear();
            for (const CoreTicks& core : coreTicks_)
                ids_.push_back(core.id);
            std::sort(ids_.begin(), ids_.end());
            ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
            discoverTopology(ids_);
        }
        // Ticks of another set of CPUs give no per-core differences: this read has no per-core
        // figures, and the ticks read now are the baseline of the next one.
        if (coreBaseline_ && sameCPUs(coreBaseline_->counters, coreTicks_)) fillPerCore(sample);
        // The first per-core figures unasked for are tried once, from a per-core baseline.
        if (coreBaseline_) firstCoresTried_ = true;
        if (coreBaseline_) {
            // After the swap, `coreTicks_` holds the previous ticks' storage, which the next read
            // overwrites.
            std::swap(coreBaseline_->counters, coreTicks_);
            coreBaseline_->instant = context.instant;
        } else {
            coreBaseline_ = Baseline<std::vector<CoreTicks>>{coreTicks_, context.instant};
        }
    } else {
        if (perCore) firstCoresTried_ = true;  // the cores cannot be read here
        // Dropping the per-core baseline means a later per-core read starts over, rather than
        // measuring against ticks from an older interval than the total's.
        coreBaseline_.reset();
    }

    sample.performanceLevels = topology_->levels;
    sample.loadAverage = source_->readLoadAverage();
    sample.bootTime = bootTime_;
    return sample;
}

// Requires `coreBaseline_` to list the same CPUs in the same order as `coreTicks_`, so
// `previous[j]` and `coreTicks_[j]` are the same CPU.
void CPUProvider::fillPerCore(sampling::CPUSample& sample) {
    const std::vector<CoreTicks>& previous = coreBaseline_->counters;
    const auto levelCount = static_cast<std::int64_t>(topology_->levels.size());
    levelSums_.assign(topology_->levels.size(), {0, 0, 0});
    sample.cores.reserve(coreTicks_.size());
    for (std::size_t j = 0; j < coreTicks_.size(); ++j) {
        const TickSpan span = tickSpan(previous[j].ticks, coreTicks_[j].ticks);
        const std::int64_t level = topology_->levelOf(coreTicks_[j].id);
        sampling::CPUUsage usage = sampling::CPUUsage::zero;
        if (span.total != 0)
            usage = sampling::CPUUsage{ratio(span.user, span.total), ratio(span.system, span.total)};
        sample.cores.push_back(
            sampling::CoreUsage{.id = coreTicks_[j].id, .performanceLevel = level, .usage = usage});
        // A CPU whose level is `levels.size()` (no level) still gets its own figures but adds to
        // no level's sums.
        if (level >= 0 && level < levelCount) {
            auto& sums = levelSums_[static_cast<std::size_t>(level)];
            sums[0] += span.user;
            sums[1] += span.system;
            sums[2] += span.total;
        }
    }
    sample.levelUsage.reserve(levelSums_.size());
    for (const auto& sums : levelSums_) {
        // Each level's shares come from summed ticks, not from averaging core shares: user 30 and
        // system 10 of 200 total ticks give 0.15 and 0.05.
        sample.levelUsage.push_back(
            sums[2] == 0 ? sampling::CPUUsage::zero
                         : sampling::CPUUsage{ratio(sums[0], sums[2]), ratio(sums[1], sums[2])});
    }
}

}  // namespace varnel
