#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace varnel {

/// The residencies of one state channel between two samples, one entry per state in the
/// library's state order. A state whose name is not text has the empty name.
struct StateResidencies {
    std::vector<std::string> names;
    std::vector<std::int64_t> residencies;

    friend bool operator==(const StateResidencies&, const StateResidencies&) = default;
};

/// What changed between two IOReport samples, keyed by the channel names the library reports.
struct IOReportDelta {
    /// Energy channel → joules counted between the samples.
    std::map<std::string, double, std::less<>> energy;
    /// State channel → residencies between the samples.
    std::map<std::string, StateResidencies, std::less<>> states;
    /// Energy channel → seconds between the two samples' counter timestamps (only when the newer
    /// timestamp is not before the older one).
    std::map<std::string, double, std::less<>> intervals;
    /// Energy channel → seconds from the newer counter timestamp to now (0 when in the future).
    std::map<std::string, double, std::less<>> ages;
    /// Energy channels whose counters could not be read for this delta (counters that come from
    /// another process's published copy while it is not fresh): their figures are missing for the
    /// pass, though the delta itself is sound.
    std::set<std::string, std::less<>> missing;

    friend bool operator==(const IOReportDelta&, const IOReportDelta&) = default;
};

}  // namespace varnel
