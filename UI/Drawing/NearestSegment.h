#pragma once

#include <cstdint>

namespace varnel {

/// How near the pixels of one column come to the segments of a line: for each row, the nearest two
/// segments so far (as `outer` less the squared distance from the pixel's centre, 0 for none) and
/// their numbers.
struct NearestSegments {
    float* nearest;
    std::uint32_t* nearestSegment;
    float* second;
    std::uint32_t* secondSegment;
};

/// Takes segment number `segment` into rows [first, last] of a column. The column's centre lies `ox`
/// right of the segment's start, row 0's centre `oy` below it (in pixels); (dx, dy) runs from the
/// start to the end, `inverse` is one over its squared length (0 for a point). Every argument must be
/// finite.
void nearestAlongColumn(const NearestSegments& column, int first, int last, float ox, float oy, float dx,
                        float dy, float inverse, float outer, std::uint32_t segment) noexcept;

}  // namespace varnel
