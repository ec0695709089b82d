#pragma once

#include <optional>

#include "Sensors/Access/IOReportDelta.h"

namespace varnel {

/// One subscription of IOReport channels. Sampling thread only.
class IOReportSource {
public:
    virtual ~IOReportSource() = default;

    /// Takes a new reference sample; false when none could be taken (then there is no reference).
    virtual bool takeReference() = 0;
    /// What changed since the reference; the new sample becomes the reference. nullopt without a
    /// reference or when the library delivers no sample or no delta.
    virtual std::optional<IOReportDelta> readDelta() = 0;
};

}  // namespace varnel
