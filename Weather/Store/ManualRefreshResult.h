#pragma once

#include <cstdint>
#include <optional>
#include "Foundation/Clock.h"

namespace varnel {

/// The answer of a manual refresh of one place. A value; equality compares the case and the date.
struct ManualRefreshResult {
    /// The cases, in their declared order.
    enum class Kind : std::uint8_t {
        alreadyCurrent,     ///< the forecast is valid until `until`; nothing was sent
        serviceAsksToWait,  ///< the service asked to wait until `until`; nothing was sent
        started,            ///< a request was started
        inProgress,         ///< a request is already under way; nothing new was started
        unavailable,        ///< refreshing is not possible (fixed store, weather off, a place not saved)
    };

    Kind kind = Kind::unavailable;
    /// The date of `alreadyCurrent` and `serviceAsksToWait`; none for the other cases.
    std::optional<Date> until;

    static ManualRefreshResult alreadyCurrent(Date until) { return {Kind::alreadyCurrent, until}; }
    static ManualRefreshResult serviceAsksToWait(Date until) { return {Kind::serviceAsksToWait, until}; }
    static ManualRefreshResult started() { return {Kind::started, std::nullopt}; }
    static ManualRefreshResult inProgress() { return {Kind::inProgress, std::nullopt}; }
    static ManualRefreshResult unavailable() { return {Kind::unavailable, std::nullopt}; }

    friend bool operator==(const ManualRefreshResult&, const ManualRefreshResult&) = default;
};

}  // namespace varnel
