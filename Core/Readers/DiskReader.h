#pragma once

#include <optional>
#include <string>

#include "Core/Samples/DisksSample.h"
#include "Core/Sampling/MetricProvider.h"

namespace varnel {

/// The reader of the disks module as the sampling worker uses it: the reader interface plus the
/// volume whose space figures it reports, which the pass copies from the plan before every use.
class DiskReader : public MetricProvider<sampling::DisksSample> {
public:
    /// The mount point of the volume chosen for the disk-space figures; absent means "/".
    virtual const std::optional<std::string>& spaceVolume() const = 0;
    virtual void setSpaceVolume(const std::optional<std::string>& mountPoint) = 0;
};

}  // namespace varnel
