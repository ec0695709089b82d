#pragma once

#include "Foundation/Clock.h"

namespace varnel {

/// One sample of a history's live tier. The live tier stores points whose Value is an optional:
/// a point whose value is absent is a gap point, where sampling paused.
template <typename Value>
struct HistoryPoint {
    Date timestamp{};  ///< wall-clock date of the sample
    Value value{};

    friend bool operator==(const HistoryPoint&, const HistoryPoint&) = default;
};

}  // namespace varnel
