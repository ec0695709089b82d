#pragma once

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>
#include "Foundation/Clock.h"
#include "UI/Values/ChartSeries.h"

namespace varnel {

/// The interface's fixed-capacity ring of timed samples, which the view models fill and the
/// charts read. A gap is stored as NaN. The arrays are allocated once, at full capacity, when the
/// history is made; the peaks array once more, on the first sample that brings a peak (earlier
/// samples then have their value as their peak). Appending never allocates after that.
///
/// Logical index i (0 = oldest) lives in slot (head − count + i + capacity) % capacity.
/// A capacity below 1, and an index outside 0..<count() in the reading operations, are
/// programming errors (assertions).
///
/// A value: copy it to keep it; share it as a `SharedSeries` only once it is no longer changed.
class SampleHistory final : public ChartSeries {
public:
    /// An empty history of `capacity` slots (≥ 1): every value a gap, every time the distant past,
    /// no peaks.
    explicit SampleHistory(std::size_t capacity);

    /// A history of `capacity` slots holding `values` (NaN for a gap) without peaks, value j of n
    /// at `end` − (n − 1 − j) × `interval`, so the newest lands at `end`. With more values than
    /// slots only the newest `capacity` remain, and totalAppended() is n.
    SampleHistory(std::size_t capacity, std::span<const double> values, Duration interval, Date end);

    SampleHistory(const SampleHistory&) = default;
    SampleHistory(SampleHistory&&) = default;
    SampleHistory& operator=(const SampleHistory&) = default;
    SampleHistory& operator=(SampleHistory&&) = default;

    /// Appends `value` (NaN for a gap) at `time`, with `maximum` as its peak. Without a time: the
    /// current wall-clock time when the history is empty, else the newest sample's time plus the
    /// step (the newest time minus the one before it, or 2 s with one sample held). Constant time;
    /// allocates only for the first peak the history ever gets.
    void append(double value, std::optional<Date> time = std::nullopt,
                std::optional<double> maximum = std::nullopt);
    /// Appends a gap at `time`, without a peak.
    void appendGap(Date time);

    std::size_t capacity() const noexcept { return capacity_; }
    std::size_t count() const noexcept override { return count_; }
    std::uint64_t totalAppended() const noexcept override { return totalAppended_; }
    /// The newest stored value (NaN for a gap); none when empty.
    std::optional<double> last() const noexcept;
    /// The stored value of logical index i: NaN for a gap.
    double operator[](std::size_t i) const noexcept { return storage_[slot(i)]; }

    Date time(std::size_t i) const override { return times_[slot(i)]; }
    std::optional<double> value(std::size_t i) const override { return present(storage_[slot(i)]); }
    /// The peak of sample i when the history has peaks, else its value; none for NaN.
    std::optional<double> maximum(std::size_t i) const override;
    /// Whether the history has peaks.
    bool hasExtremes() const noexcept override { return !peaks_.empty(); }

    using ChartSeries::completedGroups;
    /// As `completedGroupsOf`, walking the ring's slots directly.
    void completedGroups(std::size_t size, std::size_t limit, GroupReduction reduce,
                         std::vector<double>& groups) const override;

    /// Equal when capacity, count and totalAppended are equal, both or neither have peaks, and
    /// each logical index holds equal values (NaN equal to NaN), equal times and equal peaks,
    /// whatever the ring positions.
    friend bool operator==(const SampleHistory& a, const SampleHistory& b) noexcept;

private:
    static std::optional<double> present(double stored) noexcept {
        if (std::isnan(stored)) return std::nullopt;
        return stored;
    }
    std::size_t slot(std::size_t i) const noexcept {
        assert(i < count_ && "sample index out of range");
        return (head_ + capacity_ - count_ + i) % capacity_;
    }

    std::size_t capacity_;
    std::vector<double> storage_;
    std::vector<Date> times_;
    std::vector<double> peaks_;  // empty until the first peak
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::uint64_t totalAppended_ = 0;
};

/// The series drawn where a range has no history yet: a SampleHistory of capacity 1 with no
/// values (2-second interval, end at the reference date). One shared instance.
SharedSeries emptySeries();

}  // namespace varnel
