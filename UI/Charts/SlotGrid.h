#pragma once

#include <cstddef>

namespace varnel {

/// The slot layout of a history layer: `count` slots across the axis, each `step` of its width, the
/// whole axis spanning `seconds`.
struct SlotGrid {
    std::size_t count = 0;
    double step = 0;
    double seconds = 0;
    friend bool operator==(const SlotGrid&, const SlotGrid&) = default;
};

}  // namespace varnel
