/*
 * Builds the horizontal layouts of history chart series. A series is first placed, giving each
 * sample a position from 0 to 1: `placed` uses a window ending at the last sample, and
 * `placedOnSpan` uses fixed dates. `aligned` then picks one slot grid for all layers of a chart
 * and resamples every layer onto it, so they share columns, centres and slot times. `stacks`,
 * `finiteRuns`, `widestPositions` and `referenceLayer` read the aligned layers for drawing and hit
 * testing. `asColumns`, `shifted` and `hasPeaks` adjust or inspect a list. Every function works on
 * value copies or const references.
 */
#include "UI/Charts/HistoryLayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace varnel {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

double layerSecondsBetween(Date from, Date to) noexcept { return seconds(to - from); }

Date offsetBy(Date date, double secondsOffset) noexcept {
    // Rounded to the nearest tick, so that a slot's share of a whole window stays whole.
    return date + std::chrono::round<Date::duration>(std::chrono::duration<double>(secondsOffset));
}

// Appends sample i of `series`: value, maximum (only for series with extremes), position and time.
void appendSample(HistoryLayer& layer, const ChartSeries& series, std::size_t i, double position,
                  bool extremes) {
    // A missing value becomes NaN, so the sample still takes a position but stays a gap. `maxima`
    // stays index-parallel with `values` only for series with extremes.
    layer.values.push_back(series.value(i).value_or(nan));
    if (extremes) layer.maxima.push_back(series.maximum(i).value_or(nan));
    layer.positions.push_back(position);
    layer.times.push_back(series.time(i));
}

void reserveFor(HistoryLayer& layer, std::size_t count, bool extremes) {
    layer.values.reserve(count);
    layer.positions.reserve(count);
    layer.times.reserve(count);
    if (extremes) layer.maxima.reserve(count);
}

}  // namespace

int HistoryLayer::defaultSlots(double windowSeconds) noexcept {
    // Exact comparisons: any other window, such as two hours, gives 60.
    if (windowSeconds == 3600) return 60;
    if (windowSeconds == 86400) return 96;
    if (windowSeconds == 604800) return 84;
    if (windowSeconds == 2592000) return 90;
    return 60;
}

HistoryLayer HistoryLayer::placed(const ChartSeries& series, std::optional<double> windowSeconds,
                                  std::optional<int> slots, AdaptiveColor color, Style style) {
    HistoryLayer layer{.values = {}, .positions = {}, .color = color, .style = style};
    const std::size_t count = series.count();
    const bool extremes = series.hasExtremes();
    reserveFor(layer, count, extremes);

    if (windowSeconds && *windowSeconds > 0) {  // NaN compares false: placed without a window
        const double window = *windowSeconds;
        const int wanted = slots.value_or(defaultSlots(window));
        // A wanted count below 2 (including 0 or negative) gives one slot. The step is 1 /
        // slotCount; for example, 96 slots give a step of 1/96.
        const std::size_t slotCount = wanted < 2 ? 1 : static_cast<std::size_t>(wanted);
        layer.grid = SlotGrid{slotCount, 1.0 / static_cast<double>(slotCount), window};
        // An empty series still keeps its grid, so alignment can use it.
        if (count == 0) return layer;
        // The window ends at the last sample, not at the current time. Example: with a 3600-second
        // window, a sample 900 s before the last lands at 0.75.
        const Date last = series.time(count - 1);
        for (std::size_t i = 0; i < count; ++i) {
            const double age = layerSecondsBetween(series.time(i), last);
            if (!(age <= window)) continue;  // too old, or NaN
            appendSample(layer, series, i, 1 - age / window, extremes);
        }
        return layer;
    }

    // Even placement keeps the newest sample at 1. Example: 5 samples and no slot count give d = 4
    // and positions 0, 0.25, …, 1. With slots = 10, d = 9, so the oldest sample lands at 1 − 4/9 ≈
    // 0.556.
    const double n = slots ? static_cast<double>(*slots) : static_cast<double>(count);
    const double d = std::max(n - 1, 1.0);
    for (std::size_t i = 0; i < count; ++i) {
        appendSample(layer, series, i, 1 - static_cast<double>(count - 1 - i) / d, extremes);
    }
    return layer;
}

HistoryLayer HistoryLayer::placedOnSpan(const ChartSeries& series, Date lower, Date upper,
                                        std::optional<int> slots, AdaptiveColor color, Style style) {
    HistoryLayer layer{.values = {}, .positions = {}, .color = color, .style = style, .endsNow = false};
    const double duration = layerSecondsBetween(lower, upper);
    // Here the step is 1 / (slots − 1), so the first and last slots sit on the span's bounds;
    // `placed` uses 1 / slots instead.
    if (slots && *slots > 1 && duration > 0) {
        const auto count = static_cast<std::size_t>(*slots);
        layer.grid = SlotGrid{count, 1.0 / static_cast<double>(count - 1), duration};
    }
    // A zero, negative or NaN duration gives an empty layer with no grid.
    if (!(duration > 0)) return layer;
    const bool extremes = series.hasExtremes();
    reserveFor(layer, series.count(), extremes);
    for (std::size_t i = 0; i < series.count(); ++i) {
        const Date time = series.time(i);
        if (time < lower || time > upper) continue;
        // Both bounds are included: a sample at `lower` lands at 0, and one at `upper` lands at 1.
        appendSample(layer, series, i, layerSecondsBetween(lower, time) / duration, extremes);
    }
    return layer;
}

std::optional<double> HistoryLayer::medianStep(const std::vector<double>& positions) {
    // Spacings of 1e-9 or less (repeated or reversed positions) are skipped. Example: positions 0,
    // 0.1, 0.3, 0.4 give spacings 0.1, 0.2, 0.1, and the middle element is 0.1. Two spacings, 0.1
    // and 0.2, give the upper one, 0.2.
    if (positions.size() < 2) return std::nullopt;
    std::vector<double> spacings;
    spacings.reserve(positions.size() - 1);
    for (std::size_t i = 1; i < positions.size(); ++i) {
        const double d = positions[i] - positions[i - 1];
        if (d > 1e-9) spacings.push_back(d);
    }
    if (spacings.empty()) return std::nullopt;
    const auto middle = spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2);
    std::nth_element(spacings.begin(), middle, spacings.end());
    return *middle;
}

HistoryLayer::Aligned HistoryLayer::aligned(std::vector<HistoryLayer> layers,
                                            std::vector<HistoryLayer> mirrored) {
    const HistoryLayer* reference = nullptr;
    const HistoryLayer* gridLayer = nullptr;
    // The reference is the layer with the most positions, with strict > keeping the first of
    // equals; the grid comes from the first layer that has one. Upright layers are scanned before
    // mirrored ones.
    auto consider = [&](const std::vector<HistoryLayer>& list) {
        for (const HistoryLayer& layer : list) {
            if (!reference || layer.positions.size() > reference->positions.size()) reference = &layer;
            if (!gridLayer && layer.grid) gridLayer = &layer;
        }
    };
    consider(layers);
    consider(mirrored);
    if (!reference || reference->values.empty()) return {std::move(layers), std::move(mirrored)};

    std::size_t slots = 0;
    double step = 0;
    std::optional<double> spanSeconds;
    if (gridLayer) {
        // A grid's count is capped at `maximumSlots`.
        slots = std::min(gridLayer->grid->count, maximumSlots);
        step = gridLayer->grid->step;
        spanSeconds = gridLayer->grid->seconds;
    } else {
        // Without a grid, the step is the median spacing, or 1/60. The slot count is round(1 /
        // step) + 1, clamped to 2…240; for example, a step of 0.25 gives 5 slots. `spanSeconds` is
        // the number of seconds per unit of position, from the reference's first and last samples.
        step = medianStep(reference->positions).value_or(1.0 / 60);
        const double wanted = std::round(1 / step) + 1;
        slots = static_cast<std::size_t>(std::clamp(wanted, 2.0, static_cast<double>(maximumSlots)));
        const auto& p = reference->positions;
        if (reference->times.size() == p.size() && !p.empty() && p.front() < p.back()) {
            spanSeconds = layerSecondsBetween(reference->times.front(), reference->times.back()) /
                          (p.back() - p.front());
        }
    }

    // Slot centres are evenly spread. Example: 4 slots give 0.125, 0.375, 0.625, 0.875.
    std::vector<double> centers(slots);
    for (std::size_t k = 0; k < slots; ++k) {
        centers[k] = (static_cast<double>(k) + 0.5) / static_cast<double>(slots);
    }
    std::vector<Date> times;
    // Slot k's time is `slots − 1 − k` steps before the last slot, and the last slot's time is the
    // last sample's time moved forward to position 1. Example: span 3600, step 1/60, 60 slots and
    // lastPosition 1 give times every 60 s ending at the last sample. Without a span, `times`
    // stays empty.
    if (spanSeconds && !reference->times.empty() && !reference->positions.empty()) {
        const Date last = reference->times.back();
        const double lastPosition = reference->positions.back();
        times.reserve(slots);
        for (std::size_t k = 0; k < slots; ++k) {
            const double before = static_cast<double>(slots - 1 - k) * step * *spanSeconds;
            times.push_back(offsetBy(last, *spanSeconds * (1 - lastPosition) - before));
        }
    }

    Aligned result;
    result.layers.reserve(layers.size());
    result.mirrored.reserve(mirrored.size());
    for (const HistoryLayer& layer : layers)
        result.layers.push_back(layer.resampled(slots, centers, times, step));
    for (const HistoryLayer& layer : mirrored) {
        result.mirrored.push_back(layer.resampled(slots, centers, times, step));
    }
    return result;
}

HistoryLayer HistoryLayer::resampled(std::size_t slots, const std::vector<double>& centers,
                                     const std::vector<Date>& slotTimes, double step) const {
    HistoryLayer result{.values = std::vector<double>(slots, nan),
                        .positions = centers,
                        .times = slotTimes,
                        .color = color,
                        .style = style,
                        .columns = slots,
                        .grid = grid,
                        .endsNow = endsNow,
                        .maxima = maxima.empty() ? std::vector<double>{} : std::vector<double>(slots, nan)};
    // Zero slots, or a step that is not positive or not finite, leaves every slot NaN.
    if (slots == 0 || !(step > 0) || !std::isfinite(step)) return result;

    const double lastSlot = static_cast<double>(slots - 1);
    std::optional<double> previousSlot;
    double previousPosition = 0;
    // Walks from newest to oldest. The first usable sample takes the last slot minus its rounded
    // distance from the right edge. Each older sample goes at least one slot left of the previous
    // one, by the floor of the gap over the step; the 1e-6 stops a gap of exactly one step from
    // flooring to 0. Example with step 0.1: newest at 1 gives slot 9; 0.8 gives slot 7, so slot 8
    // stays NaN; 0.79 gives slot 6.
    for (std::size_t i = values.size(); i-- > 0;) {
        if (i >= positions.size() || !std::isfinite(positions[i])) continue;  // no usable position
        const double x = positions[i];
        // Slots are whole numbers kept in doubles, so far-off positions cannot overflow an integer.
        const double slot =
            previousSlot ? *previousSlot - std::max(std::floor((previousPosition - x) / step + 0.000001), 1.0)
                         : lastSlot - std::round((1 - x) / step);
        previousSlot = slot;
        previousPosition = x;
        // Slots only decrease, so once a slot falls below 0, every older sample would too. Samples
        // beyond the right edge are skipped but still move the walk along.
        if (slot < 0) break;
        if (slot > lastSlot) continue;
        const auto k = static_cast<std::size_t>(slot);
        // Slots strictly decrease, so each slot receives at most one sample. A NaN value leaves
        // the slot NaN.
        if (std::isfinite(values[i])) result.values[k] = values[i];
        if (!maxima.empty() && i < maxima.size() && std::isfinite(maxima[i])) {
            // The stored maximum is never below the value. `fmax` ignores a NaN value, so a finite
            // maximum is still kept.
            result.maxima[k] = std::fmax(values[i], maxima[i]);
        }
    }
    return result;
}

std::vector<HistoryLayer::Stack> HistoryLayer::stacks(const std::vector<HistoryLayer>& layers) {
    std::vector<Stack> result;
    result.reserve(layers.size());
    // `n` is the longest length. Each layer is right-aligned to it by `offset`, so shorter layers
    // add nothing on the left.
    std::size_t n = 0;
    for (const HistoryLayer& layer : layers)
        n = std::max(n, layer.values.size());
    std::vector<double> sum(n, 0.0);
    bool stacked = false;
    for (const HistoryLayer& layer : layers) {
        const std::size_t offset = n - layer.values.size();
        // Lines are copied into a NaN-padded top and never join the sum.
        if (layer.style == Style::line) {
            std::vector<double> top(n, nan);
            std::copy(layer.values.begin(), layer.values.end(),
                      top.begin() + static_cast<std::ptrdiff_t>(offset));
            result.push_back({std::move(top), std::nullopt});
            continue;
        }
        std::optional<std::vector<double>> bottom;
        // The lowest area or bars layer has no bottom; each later one gets the sum as it stood
        // before its own values. Example: values 2 then 3 give top 2 with no bottom, then bottom 2
        // and top 5. A NaN in the sum stays NaN for every layer above it.
        if (stacked) bottom = sum;
        for (std::size_t j = 0; j < layer.values.size(); ++j)
            sum[offset + j] += layer.values[j];
        stacked = true;
        result.push_back({sum, std::move(bottom)});
    }
    return result;
}

const std::vector<double>& HistoryLayer::widestPositions(const std::vector<HistoryLayer>& layers) {
    // The static empty vector lets an empty list still return a valid reference.
    static const std::vector<double> none;
    const HistoryLayer* widest = nullptr;
    for (const HistoryLayer& layer : layers) {
        if (!widest || layer.positions.size() > widest->positions.size()) widest = &layer;
    }
    return widest ? widest->positions : none;
}

std::vector<IndexRange> HistoryLayer::finiteRuns(const std::vector<double>& top,
                                                 const std::vector<double>* bottom) {
    std::vector<IndexRange> runs;
    std::optional<std::size_t> start;
    // The loop runs one index past the end so that a run reaching the end is closed. Each range is
    // {start, end} with end exclusive. Example: [1, NaN, 2, 3] gives {0, 1} and {2, 4}.
    for (std::size_t i = 0; i <= top.size(); ++i) {
        // An index past the end of a shorter `bottom` counts as absent.
        const bool present = i < top.size() && std::isfinite(top[i]) &&
                             (!bottom || (i < bottom->size() && std::isfinite((*bottom)[i])));
        if (present && !start) start = i;
        if (!present && start) {
            runs.push_back({static_cast<int>(*start), static_cast<int>(i)});
            start.reset();
        }
    }
    return runs;
}

std::vector<HistoryLayer> HistoryLayer::asColumns(std::vector<HistoryLayer> layers) {
    for (HistoryLayer& layer : layers) {
        if (layer.style == Style::area) layer.style = Style::bars;
    }
    // Lines are kept as lines, unless the list holds that one line alone.
    if (layers.size() == 1 && layers.front().style == Style::line) layers.front().style = Style::bars;
    return layers;
}

HistoryLayer HistoryLayer::shifted(double delta) const {
    HistoryLayer copy = *this;
    // NaN entries stay NaN.
    for (double& v : copy.values)
        v += delta;
    for (double& m : copy.maxima)
        m += delta;
    return copy;
}

bool HistoryLayer::hasPeaks() const noexcept {
    const std::size_t n = std::min(values.size(), maxima.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double v = values[i];
        const double m = maxima[i];
        // The relative tolerance of 1e-9 plus 1e-12 absolute ignores rounding noise. Example: v =
        // 100 and m = 100.0000001 is not a peak, but m = 101 is.
        if (std::isfinite(v) && std::isfinite(m) && m > v * 1.000000001 + 1e-12) return true;
    }
    return false;
}

const HistoryLayer* referenceLayer(const std::vector<HistoryLayer>& layers) noexcept {
    const HistoryLayer* reference = nullptr;
    for (const HistoryLayer& layer : layers) {
        // Strict > keeps the first of equal lengths.
        if (!reference || layer.values.size() > reference->values.size()) reference = &layer;
    }
    return reference;
}

}  // namespace varnel
