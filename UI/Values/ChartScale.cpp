/*
 * Rounds a chart's data peak up to a tidy axis top.
 */
#include "UI/Values/ChartScale.h"

#include <array>
#include <cmath>

namespace varnel {

double ChartScale::niceTop(double x) noexcept {
    if (!std::isfinite(x) || !(x > 0)) return 1;
    const double p = std::pow(10.0, std::floor(std::log10(x)));
    // x = 250 gives p = 100 and m just under 2.5, so the top is 300; x = 200 stays at 200; x = 9
    // passes every step and gives 10.
    const double m = x / p - 0.000000001;
    for (double step : std::array{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0}) {
        if (step >= m) return p * step;
    }
    return p * 10;
}

}  // namespace varnel
