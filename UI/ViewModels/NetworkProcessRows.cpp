/*
 * Implements the comparison and the leftover-traffic rule behind the network dropdown's process
 * rows. Equality looks only at the shown prefix of the shared list plus the other traffic.
 * otherTraffic turns four optional rates into an unattributed pair, or none.
 */
#include "UI/ViewModels/NetworkProcessRows.h"

#include <algorithm>
#include <cmath>

namespace varnel {

bool operator==(const NetworkProcessRows::Rows& a, const NetworkProcessRows::Rows& b) noexcept {
    const std::span<const ProcessUsage> left = a.rows();
    const std::span<const ProcessUsage> right = b.rows();
    // The four-iterator std::equal also compares lengths, so the same list shown with different
    // counts is unequal.
    return a.other == b.other && std::equal(left.begin(), left.end(), right.begin(), right.end());
}

std::optional<NetworkProcessRows::Traffic> NetworkProcessRows::otherTraffic(
    std::optional<double> totalIn, std::optional<double> totalOut, std::optional<double> attributedIn,
    std::optional<double> attributedOut) noexcept {
    const auto usable = [](const std::optional<double>& rate) { return rate && std::isfinite(*rate); };
    if (!usable(totalIn) || !usable(totalOut) || !usable(attributedIn) || !usable(attributedOut)) {
        return std::nullopt;
    }
    const Traffic unattributed{std::max(*totalIn - *attributedIn, 0.0),
                               std::max(*totalOut - *attributedOut, 0.0)};
    const double sum = unattributed.total();
    const double traffic = std::max(*totalIn, 0.0) + std::max(*totalOut, 0.0);
    // For example, totals 40000 in and 0 out with 38000 attributed in leave 2000, which meets both
    // 1000 and 0.05 × 40000 = 2000 exactly, so it gets a row; 600 left over would not.
    if (sum >= negligibleRate && sum >= negligibleShare * traffic) return unattributed;
    return std::nullopt;
}

}  // namespace varnel
