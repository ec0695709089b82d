#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varnel {

class FrequencyTable;

/// A unit's frequency over a pass: the residency-weighted frequency of its active time (hertz)
/// and the fraction of the time it was active (0…1). Either may be absent on its own.
struct FrequencySummary {
    std::optional<double> hertz;
    std::optional<double> activeFraction;

    /// The names of the states in which a unit is not running: "IDLE", "DOWN", "OFF". Every other
    /// state is an active performance state.
    static std::span<const std::string_view> inactiveStateNames() noexcept;
    static bool isInactiveStateName(std::string_view name) noexcept;

    /// The summary of one pass of state residencies. `names` and `residencies` are the states in
    /// the reporting library's order; the walk stops at the shorter list, while the number of
    /// active states counts every active name. The k-th active state runs at `table`'s k-th
    /// frequency; `table` (nullptr: none) applies when its count equals the number of active
    /// states, or is smaller and `allowsExtraStates`. `hertz` is present only when the table
    /// applies and the active states without a table entry hold at most 1 % of the active time;
    /// `activeFraction` when some time was reported. A negative residency makes both absent.
    /// Allocates nothing; any thread.
    static FrequencySummary compute(std::span<const std::string> names,
                                    std::span<const std::int64_t> residencies, const FrequencyTable* table,
                                    bool allowsExtraStates) noexcept;

    friend bool operator==(const FrequencySummary&, const FrequencySummary&) = default;
};

}  // namespace varnel
