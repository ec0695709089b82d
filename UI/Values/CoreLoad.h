#pragma once

#include <cstdint>

namespace varnel {

/// One logical core's load. Identified by `id`.
struct CoreLoad {
    std::int64_t id = 0;
    /// The `id` of the core's CoreLevel.
    std::int64_t level = 0;
    /// The busy fraction, 0 to 1.
    double usage = 0;

    friend bool operator==(const CoreLoad&, const CoreLoad&) = default;
};

}  // namespace varnel
