#include "UI/Drawing/NearestSegment.h"

#include <algorithm>

// Built with finite maths and no signed zeros (see UI/CMakeLists.txt), so that the compiler may work
// on several rows at once: the inputs are finite, and a zero's sign changes nothing here.

namespace varnel {

void nearestAlongColumn(const NearestSegments& column, int first, int last, float ox, float oy, float dx,
                        float dy, float inverse, float outer, std::uint32_t segment) noexcept {
    float* __restrict near = column.nearest + first;
    std::uint32_t* __restrict nearIndex = column.nearestSegment + first;
    float* __restrict next = column.second + first;
    std::uint32_t* __restrict nextIndex = column.secondSegment + first;
    const int count = last - first + 1;
    const float top = oy + static_cast<float>(first);
    for (int i = 0; i < count; ++i) {
        const float y = top + static_cast<float>(i);
        const float t = std::min(std::max((ox * dx + y * dy) * inverse, 0.0F), 1.0F);
        const float ex = ox - dx * t;
        const float ey = y - dy * t;
        const float closeness = outer - (ex * ex + ey * ey);
        const float c1 = near[i];
        const float c2 = next[i];
        const std::uint32_t s1 = nearIndex[i];
        const std::uint32_t s2 = nextIndex[i];
        // Nearer than the nearest: that one becomes the second; else nearer than the second only. In
        // maxima, minima and masks, with no branch, so that rows go side by side.
        const std::uint32_t nearer = 0U - static_cast<std::uint32_t>(closeness > c1);
        const std::uint32_t nearerThanSecond = 0U - static_cast<std::uint32_t>(closeness > c2);
        const std::uint32_t secondIndex = (segment & nearerThanSecond) | (s2 & ~nearerThanSecond);
        near[i] = std::max(closeness, c1);
        next[i] = std::min(c1, std::max(closeness, c2));
        nearIndex[i] = (segment & nearer) | (s1 & ~nearer);
        nextIndex[i] = (s1 & nearer) | (secondIndex & ~nearer);
    }
}

}  // namespace varnel
