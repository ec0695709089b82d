#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/Clock.h"
#include "Foundation/Hash.h"

namespace varnel::sampling {

/// One reading of the graphics processor, part of the cpu module. Every figure is optional.
struct GPUSample {
    Date timestamp{};
    std::optional<std::string> model;
    std::optional<std::int64_t> coreCount;
    std::optional<double> deviceUtilization;    ///< fraction 0…1
    std::optional<double> rendererUtilization;  ///< fraction 0…1
    std::optional<double> tilerUtilization;     ///< fraction 0…1
    std::optional<std::uint64_t> memoryInUse;   ///< bytes of system memory the GPU has in use
    std::optional<std::uint64_t> memoryAllocated;

    friend bool operator==(const GPUSample&, const GPUSample&) = default;
};

/// The value of the GPU history; made only from a sample whose three utilizations are present.
struct GPUHistoryValue {
    double device = 0;
    double renderer = 0;
    double tiler = 0;

    friend bool operator==(const GPUHistoryValue&, const GPUHistoryValue&) = default;
};

}  // namespace varnel::sampling

template <>
struct std::hash<varnel::sampling::GPUHistoryValue> {
    std::size_t operator()(const varnel::sampling::GPUHistoryValue& v) const noexcept {
        return varnel::hashValues(v.device, v.renderer, v.tiler);
    }
};
