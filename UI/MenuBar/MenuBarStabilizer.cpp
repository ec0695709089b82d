#include "UI/MenuBar/MenuBarStabilizer.h"

#include <algorithm>
#include <cmath>

namespace varnel {

double MenuBarStabilizer::smooth(double x, const StabilizerKey& key) {
    if (precision == BarPrecision::exact || !std::isfinite(x)) return x;
    const auto found = smoothed.find(key);
    if (found != smoothed.end()) {
        x = 0.5 * x + 0.5 * found->second;
        found->second = x;
        return x;
    }
    smoothed.emplace(key, x);
    return x;
}

double MenuBarStabilizer::percent(double fraction, const StabilizerKey& key, bool smoothing) {
    if (!std::isfinite(fraction)) return fraction;
    double p = std::clamp(fraction * 100, 0.0, 100.0);
    if (smoothing) p = smooth(p, key);
    const double r = std::round(p);
    const auto found = shown.find(key);
    if (precision == BarPrecision::exact || found == shown.end()) {
        shown[key] = r;
        return r / 100;
    }
    double& g = found->second;
    if (std::fabs(p - g) >= 2 || ((r == 0 || r == 100) && r != g)) g = r;
    return g / 100;
}

double MenuBarStabilizer::stepped(double x, const StabilizerKey& key, double step) {
    if (!std::isfinite(x)) return x;
    const double q = x / step;
    const auto found = shown.find(key);
    if (precision == BarPrecision::exact || found == shown.end()) {
        const double r = std::round(q);
        shown[key] = r;
        return step * r;
    }
    double& g = found->second;
    if (std::fabs(q - g) >= 1) g = std::round(q);
    return step * g;
}

}  // namespace varnel
