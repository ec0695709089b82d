#pragma once

namespace varnel {

/// A half-open range [lower, upper) of slot or sample indices.
struct IndexRange {
    int lower = 0;
    int upper = 0;

    constexpr int length() const noexcept { return upper - lower; }
    constexpr bool contains(int i) const noexcept { return lower <= i && i < upper; }
    friend constexpr bool operator==(const IndexRange&, const IndexRange&) = default;
};

}  // namespace varnel
