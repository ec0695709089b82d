/*
 * Maps a pointer x in a plot of the given width to a slot of the reference layer, where each slot
 * is width / n wide. The hit is the slot under x, widened to a whole step range when one covers
 * it, or an empty slot when the reference ends now.
 */
#include "UI/Charts/HistoryHit.h"

#include <algorithm>
#include <cmath>

namespace varnel {

bool HistoryHit::hasValue(int index, const std::vector<HistoryLayer>& layers) noexcept {
    if (index < 0) return false;
    const auto i = static_cast<std::size_t>(index);
    return std::any_of(layers.begin(), layers.end(), [&](const HistoryLayer& layer) {
        return i < layer.values.size() && std::isfinite(layer.values[i]);
    });
}

std::optional<HistoryHit> HistoryHit::locate(const std::vector<HistoryLayer>& layers,
                                             const std::vector<IndexRange>& steps, double x, double width) {
    const HistoryLayer* reference = referenceLayer(layers);
    if (!reference || reference->values.empty() || !(width > 0)) return std::nullopt;
    if (!(x >= 0) || x > width) return std::nullopt;  // outside, or NaN
    const int n = static_cast<int>(reference->values.size());
    const double slot = width / n;
    // Example: width 100 and n = 10 give slots 10 wide; x = 37 picks slot 3 with centre 35, and x
    // = 100 is clamped to slot 9.
    const int e = std::clamp(static_cast<int>(x / slot), 0, n - 1);

    int first = 0;
    // Slots before the first one with any finite value never give a hit.
    while (first < n && !hasValue(first, layers))
        ++first;
    if (first == n || e < first) return std::nullopt;

    const auto range =
        std::find_if(steps.begin(), steps.end(), [&](const IndexRange& r) { return r.contains(e); });
    // A step range of two or more slots whose lower slot has a value gives one hit at the range's
    // middle, clamped to 0…n. Example: lower 4 and upper 7 with slots 10 wide give x = 55 and a
    // span of 3.
    if (range != steps.end() && range->length() >= 2 && hasValue(range->lower, layers)) {
        const int lo = std::max(range->lower, 0);
        const int hi = std::min(range->upper, n);
        return HistoryHit{lo, slot * (lo + hi) / 2, false, std::nullopt, hi - lo};
    }

    const double center = slot * (e + 0.5);
    if (hasValue(e, layers)) return HistoryHit{e, center, false, std::nullopt, 1};
    // An empty slot gives a hit only when the reference ends now; the hit is marked empty and
    // carries the slot's time when there is one.
    if (!reference->endsNow) return std::nullopt;
    std::optional<Date> time;
    if (static_cast<std::size_t>(e) < reference->times.size())
        time = reference->times[static_cast<std::size_t>(e)];
    return HistoryHit{e, center, true, time, 1};
}

}  // namespace varnel
