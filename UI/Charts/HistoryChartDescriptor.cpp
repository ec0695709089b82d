/*
 * Builds the accessibility description from the descriptor's floored layers. It sets fixed
 * localized titles and a value axis from 0, makes one category per slot of the reference layer,
 * and makes one series per layer whose values are right-aligned to those slots.
 */
#include "UI/Charts/HistoryChartDescriptor.h"

#include <algorithm>
#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Values/UnicodeText.h"

namespace varnel {

HistoryChartDescription HistoryChartDescriptor::makeChartDescriptor() const {
    HistoryChartDescription description;
    description.title = tr("History", "History", "Accessibility: the title of a history chart");
    description.xAxisTitle = tr("Time", "Time", "Accessibility: the time axis of a history chart");
    description.yAxisTitle = tr("Value", "Value", "Accessibility: the value axis of a history chart");
    description.yMinimum = 0;
    // For an upper of 0 or below, the maximum is 2^−52, so the value axis keeps a non-empty range.
    description.yMaximum = std::max(upper, 0x1p-52);

    const HistoryLayer* reference = referenceLayer(layers);
    // With no reference layer there are no categories, and the n > 0 check below leaves every
    // series without points.
    const std::size_t n = reference ? reference->values.size() : 0;
    for (std::size_t i = 0; i < n; ++i) {
        description.categories.push_back(
            i < reference->times.size() ? HistoryReadout::timeText(reference->times[i], *reference, timeZone)
                                        : std::to_string(i + 1));
    }
    for (std::size_t l = 0; l < layers.size(); ++l) {
        const HistoryLayer& layer = layers[l];
        HistoryChartDescription::Series series;
        series.name = l < names.size()
                          ? names[l]
                          : substituted(tr("Series %lld", "Series %lld",
                                           "Accessibility: an unnamed series of a history chart"),
                                        "%lld", std::to_string(l + 1));
        series.continuous = layer.style != HistoryLayer::Style::bars;
        if (n > 0) {
            // offset right-aligns each layer to the slots: 3 values with n = 5 give offset 2 and
            // land in slots 2, 3 and 4. A longer layer's earliest values get negative slots and
            // are dropped, as are non-finite values.
            const long offset = static_cast<long>(n) - static_cast<long>(layer.values.size());
            for (std::size_t j = 0; j < layer.values.size(); ++j) {
                const long slot = static_cast<long>(j) + offset;
                const double v = layer.values[j];
                if (slot < 0 || !std::isfinite(v)) continue;
                series.points.push_back(
                    {static_cast<std::size_t>(slot), v, value ? value(v) : std::string()});
            }
        }
        description.series.push_back(std::move(series));
    }
    return description;
}

}  // namespace varnel
