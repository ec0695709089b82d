#pragma once

#include <optional>

#include "Core/Samples/BatterySample.h"
#include "Core/Sampling/MetricProvider.h"

namespace varnel {

/// The reader of the battery module as the sampling worker uses it: the reader interface plus
/// whether the machine has an internal battery, which decides whether an empty read makes the
/// module unavailable.
class BatteryReader : public MetricProvider<sampling::BatterySample> {
public:
    /// Whether an internal battery exists: absent until the first read has found out.
    virtual std::optional<bool> hasBattery() const = 0;
};

}  // namespace varnel
