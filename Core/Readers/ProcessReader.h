#pragma once

#include <cstdint>

#include "Core/Samples/ProcessSample.h"
#include "Core/Sampling/MetricProvider.h"
#include "Foundation/Clock.h"

namespace varnel {

/// The reader of the top-process lists as the sampling worker uses it: the reader interface plus
/// the two settings the pass copies from the plan before every pass.
class ProcessReader : public MetricProvider<sampling::ProcessSample> {
public:
    /// The length of each list; no rows when below 1.
    virtual std::int64_t limit() const = 0;
    virtual void setLimit(std::int64_t limit) = 0;

    /// Whether the storage counters are read, for the list by disk traffic (the default); when
    /// not, that list is empty. A list asked for again fills from the first window whose both
    /// ends had the counters.
    virtual void setReadsStorage(bool reads) { static_cast<void>(reads); }

    /// How long a complete read is reused before the processes are listed again.
    virtual Duration minimumInterval() const = 0;
    virtual void setMinimumInterval(Duration interval) = 0;
};

}  // namespace varnel
