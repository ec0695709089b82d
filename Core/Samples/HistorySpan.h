#pragma once

#include <optional>

#include "Foundation/Clock.h"

namespace varnel {

/// One slot of a span tier (one minute, one quarter hour, or a long-range chart slot): the mean,
/// maximum and minimum of the samples that fell into it. A span built from samples has all three;
/// a gap span (a slot in which nothing was sampled) has none.
template <typename Value>
struct HistorySpan {
    Date timestamp{};            ///< wall-clock date of the start of the slot
    std::optional<Value> value;  ///< the mean
    std::optional<Value> maximum;
    std::optional<Value> minimum;

    /// The gap span of the slot starting at `timestamp`.
    static HistorySpan gap(Date timestamp) noexcept { return HistorySpan{timestamp, {}, {}, {}}; }

    /// True when value, maximum and minimum are all absent.
    bool isGap() const noexcept { return !value && !maximum && !minimum; }

    friend bool operator==(const HistorySpan&, const HistorySpan&) = default;
};

}  // namespace varnel
