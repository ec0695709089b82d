/*
 * Provides a ChartSeries over an explicit list of timed samples for chart tests. A sample's
 * maximum falls back to its value when none is given. totalAppended equals the sample count, since
 * nothing is ever dropped. evenly() lays out samples backward from a last date, and at() turns
 * seconds since the epoch into a Date.
 */
#pragma once

#include <optional>
#include <vector>
#include "Foundation/Clock.h"
#include "UI/Values/ChartSeries.h"

namespace varnel::testing {

/// A series of explicit samples for chart tests.
class TestSeries final : public ChartSeries {
public:
    struct Sample {
        Date time;
        std::optional<double> value;
        std::optional<double> maximum{};
    };

    // extremes only sets what hasExtremes reports; the maxima come from the samples either way.
    explicit TestSeries(std::vector<Sample> samples, bool extremes = false)
        : samples_(std::move(samples)), extremes_(extremes) {}

    /// `count` samples `spacing` seconds apart, the last at `last`, valued by `valueOf(i)`.
    template <typename F>
    static TestSeries evenly(std::size_t count, double spacing, Date last, F valueOf) {
        std::vector<Sample> samples;
        for (std::size_t i = 0; i < count; ++i) {
            // The last index gets an offset of 0, so the final sample lands exactly on `last`. For
            // example, count 3 with spacing 60 gives offsets of 120, 60 and 0 seconds.
            const double back = spacing * static_cast<double>(count - 1 - i);
            samples.push_back(
                {last - std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(back)),
                 valueOf(i)});
        }
        return TestSeries(std::move(samples));
    }

    std::size_t count() const noexcept override { return samples_.size(); }
    // at() throws std::out_of_range for an index past the end.
    Date time(std::size_t i) const override { return samples_.at(i).time; }
    std::optional<double> value(std::size_t i) const override { return samples_.at(i).value; }
    std::optional<double> maximum(std::size_t i) const override {
        // SavedJoin tests rely on this fallback: samples without a maximum report their value.
        return samples_.at(i).maximum ? samples_.at(i).maximum : samples_.at(i).value;
    }
    std::uint64_t totalAppended() const noexcept override { return samples_.size(); }
    bool hasExtremes() const noexcept override { return extremes_; }

private:
    std::vector<Sample> samples_;
    bool extremes_;
};

/// A date `secondsSinceEpoch` seconds after 1970-01-01 UTC.
inline Date at(double secondsSinceEpoch) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(secondsSinceEpoch)));
}

}  // namespace varnel::testing
