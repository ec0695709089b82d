#pragma once

#include <optional>

#include "Core/Sampling/SampleContext.h"

namespace varnel {

/// The interface of a reader of one kind of figure. Readers are owned by the sampling worker and
/// used only on the sampling thread.
///
/// Baseline protocol: before a read the pass asks needsBaseline(); when any reader of the pass
/// answers true it calls takeBaseline() on those readers, waits a short settle, and then calls
/// sample() with a fresh context; otherwise it calls sample() at once.
template <typename SampleType>
class MetricProvider {
public:
    using Sample = SampleType;

    virtual ~MetricProvider() = default;

    /// Whether the next read would lack a usable baseline: absent, or older than the context's
    /// maxBaselineAge. Readers that turn no counters into rates answer false.
    virtual bool needsBaseline(const SampleContext&) { return false; }

    /// Reads the counters now and keeps them with the context's instant; when they cannot be
    /// read the old baseline stays. Readers without counters do nothing.
    virtual void takeBaseline(const SampleContext&) {}

    /// Performs the read. nullopt means the reader has nothing to give this time. Never fails:
    /// a part that could not be read is absent from the sample.
    virtual std::optional<Sample> sample(const SampleContext& context) = 0;
};

}  // namespace varnel
