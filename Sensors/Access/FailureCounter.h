#pragma once

#include <optional>

#include "Sensors/Access/SourceStatus.h"

namespace varnel {

/// Consecutive failed attempts of one sensor source, with the reason of the last one. A source is
/// tried again while there were 4 or fewer; at the fifth failure in a row it is given up until the
/// provider's wake sets the counter back to 0. A plain value; sampling thread only.
struct FailureCounter {
    static constexpr int limit = 4;

    int consecutive = 0;
    /// Why the last failure happened: the factory's reason when no source could be made (`missing`,
    /// `unexpectedResponse`), `repeatedFailures` when an open source failed.
    UnavailableReason lastReason = UnavailableReason::repeatedFailures;

    /// One more failure, for `reason`.
    void fail(UnavailableReason reason = UnavailableReason::repeatedFailures) noexcept {
        ++consecutive;
        lastReason = reason;
    }
    /// Back to 0 (a success where the owner says so, or a wake).
    void reset() noexcept { *this = FailureCounter{}; }
    /// Five or more failures in a row: no more attempts.
    bool isGivenUp() const noexcept { return consecutive > limit; }
    /// The status a given-up source reports: unavailable for the last failure's reason.
    SourceStatus givenUpStatus() const noexcept { return SourceStatus::unavailable(lastReason); }

    friend bool operator==(const FailureCounter&, const FailureCounter&) = default;
};

}  // namespace varnel
