/*
 * Summarises one pass of performance-state residencies into an average active frequency and an
 * active fraction. States count as inactive only by exact name match against a fixed list.
 */
#include "Sensors/Access/FrequencySummary.h"

#include <algorithm>
#include <cmath>

#include "Sensors/Access/FrequencyTable.h"

namespace varnel {

namespace {

constexpr std::array<std::string_view, 3> inactiveNames{"IDLE", "DOWN", "OFF"};

// The share of the active time that may fall on states beyond the table.
constexpr double unmappedShareLimit = 0.01;

}  // namespace

std::span<const std::string_view> FrequencySummary::inactiveStateNames() noexcept { return inactiveNames; }

bool FrequencySummary::isInactiveStateName(std::string_view name) noexcept {
    return std::find(inactiveNames.begin(), inactiveNames.end(), name) != inactiveNames.end();
}

FrequencySummary FrequencySummary::compute(std::span<const std::string> names,
                                           std::span<const std::int64_t> residencies,
                                           const FrequencyTable* table, bool allowsExtraStates) noexcept {
    std::size_t activeCount = 0;
    for (const std::string& name : names) {
        if (!isInactiveStateName(name)) ++activeCount;
    }
    // Whether the table applies is decided before the walk, from the count of all active names,
    // including any past the end of the shorter list.
    const bool tableApplies =
        table && (table->count() == activeCount || (table->count() < activeCount && allowsExtraStates));

    double total = 0;
    double active = 0;
    double mapped = 0;
    double weighted = 0;
    // k counts the active states seen so far and picks the table entry; inactive states do not
    // advance it.
    std::size_t k = 0;
    const std::size_t steps = std::min(names.size(), residencies.size());
    for (std::size_t i = 0; i < steps; ++i) {
        if (residencies[i] < 0) return {};
        const double residency = static_cast<double>(residencies[i]);
        total += residency;
        if (isInactiveStateName(names[i])) continue;
        // With extra states allowed, active states past the table's end add to the active time but
        // not to mapped, and the 1 % rule below limits how much such time may remain.
        if (tableApplies && k < table->count()) {
            weighted += table->hertz()[k] * residency;
            mapped += residency;
        }
        ++k;
        active += residency;
    }

    FrequencySummary summary;
    // Example: active 1000 with mapped 995 passes (5 ≤ 10), while mapped 980 fails and leaves
    // hertz absent.
    if (active > 0 && tableApplies && mapped > 0 && active - mapped <= unmappedShareLimit * active) {
        const double hertz = weighted / mapped;
        if (std::isfinite(hertz)) summary.hertz = hertz;
    }
    if (total > 0) {
        const double fraction = active / total;
        if (std::isfinite(fraction)) summary.activeFraction = fraction;
    }
    return summary;
}

}  // namespace varnel
