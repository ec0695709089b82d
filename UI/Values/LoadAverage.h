#pragma once

namespace varnel {

/// The one-, five- and fifteen-minute load averages.
struct LoadAverage {
    double one = 0;
    double five = 0;
    double fifteen = 0;

    friend bool operator==(const LoadAverage&, const LoadAverage&) = default;
};

}  // namespace varnel
