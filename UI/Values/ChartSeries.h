#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>
#include "Foundation/Clock.h"
#include "UI/Values/GroupReduction.h"

namespace varnel {

/// A sequence of timed samples, oldest first (index 0), through which every chart and menu bar
/// graph reads its history. A sample may be a gap (its value is none) and may carry a peak and a
/// low beside its value. Indices run over 0..<count(); reading outside them is a programming error
/// (an assertion in the implementations).
///
/// Implementations are immutable while shared: the interface holds series as `SharedSeries` and
/// replaces a series as a whole. No member allocates but `values()` and the returning form of
/// `completedGroups`.
class ChartSeries {
public:
    virtual ~ChartSeries() = default;

    /// The number of samples held.
    virtual std::size_t count() const noexcept = 0;
    /// The time of sample i.
    virtual Date time(std::size_t i) const = 0;
    /// The value of sample i; none marks a gap.
    virtual std::optional<double> value(std::size_t i) const = 0;
    /// The number of samples ever appended to the source, counting those since dropped: it aligns
    /// the groups of a column graph between redraws.
    virtual std::uint64_t totalAppended() const noexcept = 0;
    /// The peak of sample i; by default its value.
    virtual std::optional<double> maximum(std::size_t i) const { return value(i); }
    /// The low of sample i; by default its value.
    virtual std::optional<double> minimum(std::size_t i) const { return value(i); }
    /// Whether the series carries peaks or lows that differ from its values; by default true.
    virtual bool hasExtremes() const noexcept { return true; }

    bool isEmpty() const noexcept { return count() == 0; }
    /// The value of the newest sample (none for a gap); none when the series is empty.
    std::optional<double> lastValue() const;
    /// Whether some sample is a gap.
    bool hasGaps() const;
    /// The largest value that is not a gap, never below 0 (0 for an empty series or one of gaps
    /// and negative values).
    double maxValue() const;
    /// Every value in order, gaps as NaN.
    std::vector<double> values() const;

    /// The completed groups of `size` samples, oldest first, at most `limit` of them, each reduced
    /// to one value; see `completedGroupsOf`.
    std::vector<double> completedGroups(std::size_t size, std::size_t limit, GroupReduction reduce) const;
    /// The same into `groups` (cleared first): once `groups` has the capacity, a redraw allocates
    /// nothing. Virtual so that a series can walk its own storage; the result is always that of
    /// `completedGroupsOf`.
    virtual void completedGroups(std::size_t size, std::size_t limit, GroupReduction reduce,
                                 std::vector<double>& groups) const;

protected:
    ChartSeries() = default;
    ChartSeries(const ChartSeries&) = default;
    ChartSeries(ChartSeries&&) = default;
    ChartSeries& operator=(const ChartSeries&) = default;
    ChartSeries& operator=(ChartSeries&&) = default;
};

/// A chart series as the interface's value types hold it: shared, never changed once shared.
using SharedSeries = std::shared_ptr<const ChartSeries>;

/// The columns of a column graph over `series` (any type with `count()`, `value(i)` and
/// `totalAppended()`), oldest first, written into `groups` after clearing it:
/// - a size below 2 gives the last min(count, limit) values, gaps as NaN;
/// - otherwise the newest totalAppended % size samples form the group not yet complete and are
///   left out; walking back from there, each whole group of `size` samples within the series is
///   reduced (mean or largest of its values that are not gaps, NaN for a group of gaps only) until
///   `limit` groups are collected.
/// Because boundaries count from totalAppended, a group keeps its members as samples arrive and
/// old ones leave the ring. Each sample is read once.
template <typename Series>
void completedGroupsOf(const Series& series, std::size_t size, std::size_t limit, GroupReduction reduce,
                       std::vector<double>& groups) {
    groups.clear();
    const std::size_t count = series.count();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (size < 2) {
        const std::size_t taken = count < limit ? count : limit;
        for (std::size_t i = count - taken; i < count; ++i) {
            groups.push_back(series.value(i).value_or(nan));
        }
        return;
    }
    const std::size_t open = static_cast<std::size_t>(series.totalAppended() % size);
    if (open > count) return;
    std::size_t end = count - open;  // one past the newest completed sample
    while (groups.size() < limit && end >= size) {
        double sum = 0;
        double peak = -std::numeric_limits<double>::infinity();
        std::size_t present = 0;
        for (std::size_t i = end - size; i < end; ++i) {
            const std::optional<double> v = series.value(i);
            if (!v) continue;
            sum += *v;
            if (*v > peak) peak = *v;
            ++present;
        }
        double column = nan;
        if (present > 0) column = reduce == GroupReduction::mean ? sum / static_cast<double>(present) : peak;
        groups.push_back(column);
        end -= size;
    }
    for (std::size_t i = 0, j = groups.size(); i + 1 < j; ++i, --j) {
        std::swap(groups[i], groups[j - 1]);
    }
}

}  // namespace varnel
