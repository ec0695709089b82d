#pragma once

#include <cstdint>

namespace varnel {

/// How a group of samples becomes one column of a column graph: the arithmetic mean of its values
/// or their largest value (plain values, not the peaks). Gaps are left out; a group of gaps only
/// reduces to NaN.
enum class GroupReduction : std::uint8_t { mean, peak };

}  // namespace varnel
