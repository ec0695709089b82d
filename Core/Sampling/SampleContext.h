#pragma once

#include "Core/Samples/Demand.h"
#include "Foundation/Clock.h"

namespace varnel {

/// What a reader is handed for one read. Made by the sampling pass for each read and thrown
/// away after it.
struct SampleContext {
    /// The wall-clock date of the read (the same for every read made at one time).
    Date date{};
    /// The continuous instant taken together with `date`; baselines are timed against it.
    ContinuousInstant instant{};
    /// The parts of the module this read is for.
    Demand demand{};
    /// The oldest baseline this read may still use (never less than 5 s).
    Duration maxBaselineAge{};
    /// The read happens only for the module's live cadence (only sensors reads are ever live-only).
    bool isLiveOnly = false;

    /// Whether the demand holds `detail`.
    constexpr bool includeDetails() const noexcept { return demand.contains(Demand::detail); }
};

/// A snapshot of cumulative counters and the instant they were taken, from which the next read
/// forms rates. Readers hold baselines as std::optional: absent until the first baseline or read.
template <typename Counters>
struct Baseline {
    Counters counters{};
    ContinuousInstant instant{};

    /// Whether this baseline is too old for `context`: its age is greater than the context's
    /// maxBaselineAge (a baseline exactly that old is still usable).
    bool isStale(const SampleContext& context) const noexcept {
        return context.instant - instant > context.maxBaselineAge;
    }
};

}  // namespace varnel
