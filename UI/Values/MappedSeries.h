#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <ranges>
#include <utility>
#include "Foundation/Clock.h"
#include "UI/Values/ChartSeries.h"

namespace varnel {

/// Another collection presented as a chart series through functions of its elements: sample i is
/// the base's element at position i (from its start). `Base` is a random-access collection
/// (`std::vector`, `std::span`, `std::deque` …). Peaks and lows come from their own functions when
/// given, else from `valueOf`; the series has extremes exactly when one of them is given.
template <typename Base>
class MappedSeries final : public ChartSeries {
public:
    using Element = std::ranges::range_value_t<Base>;
    using TimeOf = std::function<Date(const Element&)>;
    using ValueOf = std::function<std::optional<double>(const Element&)>;

    MappedSeries(Base base, std::uint64_t totalAppended, TimeOf timeOf, ValueOf valueOf,
                 ValueOf maximumOf = nullptr, ValueOf minimumOf = nullptr)
        : base_(std::move(base)),
          totalAppended_(totalAppended),
          timeOf_(std::move(timeOf)),
          valueOf_(std::move(valueOf)),
          maximumOf_(std::move(maximumOf)),
          minimumOf_(std::move(minimumOf)) {}

    const Base& base() const noexcept { return base_; }

    std::size_t count() const noexcept override { return static_cast<std::size_t>(std::ranges::size(base_)); }
    std::uint64_t totalAppended() const noexcept override { return totalAppended_; }
    Date time(std::size_t i) const override { return timeOf_(element(i)); }
    std::optional<double> value(std::size_t i) const override { return valueOf_(element(i)); }
    std::optional<double> maximum(std::size_t i) const override {
        return maximumOf_ ? maximumOf_(element(i)) : valueOf_(element(i));
    }
    std::optional<double> minimum(std::size_t i) const override {
        return minimumOf_ ? minimumOf_(element(i)) : valueOf_(element(i));
    }
    bool hasExtremes() const noexcept override { return maximumOf_ || minimumOf_; }

private:
    const Element& element(std::size_t i) const {
        assert(i < count() && "sample index out of range");
        return *std::next(std::ranges::begin(base_), static_cast<std::ptrdiff_t>(i));
    }

    Base base_;
    std::uint64_t totalAppended_;
    TimeOf timeOf_;
    ValueOf valueOf_;
    ValueOf maximumOf_;
    ValueOf minimumOf_;
};

}  // namespace varnel
