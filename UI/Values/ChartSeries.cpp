/*
 * Builds the shared queries of every chart series from the three virtual reads count, value and
 * totalAppended, so a subclass supplies only storage access. Each query walks the samples in index
 * order and allocates only when it returns a vector.
 */
#include "UI/Values/ChartSeries.h"

#include <cmath>

namespace varnel {

std::optional<double> ChartSeries::lastValue() const {
    const std::size_t n = count();
    // An empty series has no newest sample.
    if (n == 0) return std::nullopt;
    return value(n - 1);
}

bool ChartSeries::hasGaps() const {
    const std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i) {
        if (!value(i)) return true;
    }
    return false;
}

double ChartSeries::maxValue() const {
    // Starting at 0 keeps the result non-negative: a series of -3, a gap and -1 gives 0.
    double largest = 0;
    const std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i) {
        const std::optional<double> v = value(i);
        if (v && *v > largest) largest = *v;
    }
    return largest;
}

std::vector<double> ChartSeries::values() const {
    const std::size_t n = count();
    std::vector<double> result;
    result.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Gaps become NaN, so each position in the result still matches its sample index.
        result.push_back(value(i).value_or(std::nan("")));
    }
    return result;
}

std::vector<double> ChartSeries::completedGroups(std::size_t size, std::size_t limit,
                                                 GroupReduction reduce) const {
    std::vector<double> groups;
    // Goes through the virtual in-place form, so a subclass's own walk also serves this returning
    // form.
    completedGroups(size, limit, reduce, groups);
    return groups;
}

void ChartSeries::completedGroups(std::size_t size, std::size_t limit, GroupReduction reduce,
                                  std::vector<double>& groups) const {
    // The base version runs the generic template over this series' virtual reads.
    completedGroupsOf(*this, size, limit, reduce, groups);
}

}  // namespace varnel
