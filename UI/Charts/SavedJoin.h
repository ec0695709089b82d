#pragma once

#include <optional>
#include <vector>
#include "Foundation/Clock.h"
#include "UI/Charts/IndexRange.h"
#include "UI/Values/ChartSeries.h"

namespace varnel {

/// A live series with saved points in front of it: indices below `saved().size()` read the saved
/// points, the rest read the live series. Always reports extremes. Immutable once built.
class SavedJoin final : public ChartSeries {
public:
    /// One saved point; all three figures are none in the gap marker that ends the saved part.
    struct Point {
        Date time;
        std::optional<double> value;
        std::optional<double> maximum;
        std::optional<double> minimum;
        friend bool operator==(const Point&, const Point&) = default;
    };

    /// `memory` must not be null.
    SavedJoin(std::vector<Point> saved, std::vector<IndexRange> blocks, SharedSeries memory);

    const std::vector<Point>& saved() const noexcept { return saved_; }
    /// For each saved span that produced points, the range of their indices in `saved()`; empty for a
    /// day join.
    const std::vector<IndexRange>& blocks() const noexcept { return blocks_; }
    const SharedSeries& memory() const noexcept { return memory_; }

    std::size_t count() const noexcept override;
    Date time(std::size_t i) const override;
    std::optional<double> value(std::size_t i) const override;
    std::optional<double> maximum(std::size_t i) const override;
    std::optional<double> minimum(std::size_t i) const override;
    std::uint64_t totalAppended() const noexcept override;
    bool hasExtremes() const noexcept override { return true; }

private:
    std::vector<Point> saved_;
    std::vector<IndexRange> blocks_;
    SharedSeries memory_;
};

}  // namespace varnel
