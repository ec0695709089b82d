#pragma once

#include <optional>
#include <string>

namespace varnel {

/// One CPU performance level as the system lists it.
struct PerformanceLevelInfo {
    /// The level number i of the system's "hw.perflevel<i>" values; 0 is the first level listed.
    int index = 0;
    /// The system's name of the level; nullopt when it does not say.
    std::optional<std::string> name;
    /// The number of logical CPUs of the level; 0 when the system does not say.
    long logicalCPUs = 0;

    friend bool operator==(const PerformanceLevelInfo&, const PerformanceLevelInfo&) = default;
};

}  // namespace varnel
