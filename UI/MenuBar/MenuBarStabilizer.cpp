/*
 * Turns raw readings into the figures a status item shows, keeping all per-key state in the maps
 * of one MenuBarStabilizer. smooth keeps a running mean, and smoothedWithJumps wraps it so that
 * confirmed jumps get through at once. percent, stepped and rate hold a figure in shown until the
 * input moves far enough; shownSteps_ records which step each stepped count was made with. text
 * caches formatted strings per key until followLocale sees a new locale generation.
 */
#include "UI/MenuBar/MenuBarStabilizer.h"

#include <algorithm>
#include <cmath>

namespace varnel {

double MenuBarStabilizer::smooth(double x, const StabilizerKey& key) {
    // Under Exact nothing is stored, so a smoothed entry made earlier under Steady is left as it
    // was and is used again once Steady returns.
    if (precision == BarPrecision::exact || !std::isfinite(x)) return x;
    const auto found = smoothed.find(key);
    if (found != smoothed.end()) {
        // Halves the distance on each call: a previous 40 and a new 60 give 50, which is both
        // stored and answered.
        x = 0.5 * x + 0.5 * found->second;
        found->second = x;
        return x;
    }
    smoothed.emplace(key, x);
    return x;
}

double MenuBarStabilizer::smoothedWithJumps(double x, const StabilizerKey& key) {
    if (precision == BarPrecision::exact || !std::isfinite(x)) return smooth(x, key);
    const auto found = smoothed.find(key);
    // With no smoothed value yet there is nothing to jump from, so smooth seeds the entry with x.
    if (found == smoothed.end()) return smooth(x, key);
    const double s = found->second;
    // Within a factor of two, a smoothed 1000 accepts 500 to 2000. Any pending jump is dropped
    // because the reading came back.
    if (s / 2 <= x && x <= 2 * s) {
        const double r = smooth(x, key);
        jumps.erase(key);
        return r;
    }
    const auto jump = jumps.find(key);
    // With a smoothed 1000, an x of 2500 is stored as a jump and shown. A following 2400 lies
    // within 1250…5000 of it and confirms the jump.
    if (jump != jumps.end() && jump->second / 2 <= x && x <= 2 * jump->second) {
        // A second reading near the first confirms the jump: smoothing restarts from here.
        jumps.erase(jump);
        found->second = x;
        return x;
    }
    // An unconfirmed jump is shown raw but leaves the smoothed value alone; a newer far reading
    // replaces the pending one.
    jumps.insert_or_assign(key, x);
    return x;
}

double MenuBarStabilizer::percent(double fraction, const StabilizerKey& key, bool smoothing) {
    if (!std::isfinite(fraction)) return fraction;
    double p = std::clamp(fraction * 100, 0.0, 100.0);
    if (smoothing) p = smooth(p, key);
    const double r = std::round(p);
    const auto found = shown.find(key);
    // shownSteps_ is cleared so that a stepped call on the same key does not take this whole
    // percent for its own step count.
    if (precision == BarPrecision::exact || found == shown.end()) {
        shown.insert_or_assign(key, r);
        shownSteps_.erase(key);
        return r / 100;
    }
    double& g = found->second;
    // With 50 shown, an unrounded 51.9 stays 50 and 52 moves to 52. With 1 shown, 0.4 rounds to 0
    // and shows at once, so the ends 0 and 100 are always reachable.
    if (std::fabs(p - g) >= 2 || ((r == 0 || r == 100) && r != g)) g = r;
    return g / 100;
}

double MenuBarStabilizer::stepped(double x, const StabilizerKey& key, double step) {
    if (!std::isfinite(x)) return x;
    const double q = x / step;
    auto found = shown.find(key);
    if (found != shown.end()) {
        // The shown value counts steps; a count made with another step (the battery time's step
        // follows the precision) says nothing about this one, so it counts as absent.
        const auto madeWith = shownSteps_.find(key);
        // For example, a count made with step 60 is ignored by a call with step 1 and replaced by
        // a fresh rounding.
        if (madeWith == shownSteps_.end() || madeWith->second != step) found = shown.end();
    }
    if (precision == BarPrecision::exact || found == shown.end()) {
        const double r = std::round(q);
        shown.insert_or_assign(key, r);
        shownSteps_.insert_or_assign(key, step);
        return step * r;
    }
    double& g = found->second;
    // With 25 steps of 50 shown (1250), an x of 1270 gives 25.4 and is held; 1300 gives 26, a
    // whole step away, and moves.
    if (std::fabs(q - g) >= 1) g = std::round(q);
    return step * g;
}

double MenuBarStabilizer::rate(double bytesPerSecond, const StabilizerKey& key) {
    if (precision == BarPrecision::exact || !std::isfinite(bytesPerSecond)) return bytesPerSecond;
    const double c = smoothedWithJumps(std::max(bytesPerSecond, 0.0), key);
    const auto found = shown.find(key);
    // -1 marks that no rate is shown yet; it matches neither hold rule below.
    const double g = found != shown.end() ? found->second : -1;
    // Hysteresis around zero: once 0 is shown, up to 1499 B/s still shows 0, while a new rate must
    // reach 1000 to leave 0.
    if (g == 0 && c < 1500) return 0;
    // A shown 10000 is kept for smoothed rates from 8000 to 12500.
    if (g > 0 && g / 1.25 <= c && c <= g * 1.25) return g;
    const double r = c < 1000 ? 0 : c;
    shown.insert_or_assign(key, r);
    shownSteps_.erase(key);
    return r;
}

std::string MenuBarStabilizer::text(const VNFormat::Figure& figure, const StabilizerKey& key) {
    if (figure.isMissing()) return std::string(VNFormat::missing);
    const auto found = texts.find(key);
    if (found != texts.end()) {
        // An equal figure reuses the cached string and skips formatting.
        if (found->second.figure == figure) return found->second.text;
        found->second.figure = figure;
        found->second.text = VNFormat::text(figure);
        return found->second.text;
    }
    return texts.emplace(key, ShownText{figure, VNFormat::text(figure)}).first->second.text;
}

void MenuBarStabilizer::followLocale(std::uint64_t generation) {
    // The cache is cleared only when the generation changes, so repeated calls within one locale
    // keep it.
    if (textsLocale == generation) return;
    texts.clear();
    textsLocale = generation;
}

}  // namespace varnel
