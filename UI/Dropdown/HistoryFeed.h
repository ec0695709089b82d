#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/Clock.h"
#include "UI/Charts/HistoryLayer.h"
#include "UI/Charts/IndexRange.h"
#include "UI/Charts/LongChart.h"
#include "UI/Values/ChartSeries.h"
#include "UI/Values/ColorPair.h"
#include "UI/Values/HistoryRange.h"
#include "UI/ViewModels/DiskHistoryViewModel.h"

namespace varnel {

/// What a module's history card hands to the feed: its selected range and live window, its
/// in-memory series for that range with their history series ids, the disk-history model (none when
/// the environment has none), the chart id and the ids it keeps on disk, and the moment drawn for.
struct HistoryFeedInput {
    HistoryRange range = HistoryRange::hour;
    double liveWindow = 120;
    /// One per figure, in layer order; a null entry stands for a missing history (an empty series).
    std::vector<SharedSeries> series;
    /// The history series id of each entry of `series` ("cpu.user", …), same order and count.
    std::vector<std::string> seriesIDs;
    /// Must outlive the feed's `longRange` binding (the dashboard model keeps it).
    DiskHistoryViewModel* disk = nullptr;
    /// The module's name ("cpu", "memory", …).
    std::string chart;
    /// The ids requested for the long chart; usually `seriesIDs`.
    std::vector<std::string> longSeriesIDs;
    Date now{};
};

/// The feeding recipe of every history card, once for all modules: the in-memory series with the
/// history saved on disk joined in front (hour and day), the chart's span and steps, the long range
/// binding and chart, each layer's series and placement, and whether the gap note shows. Module cards
/// add only colours, styles, scale and height. A value rebuilt on every redraw; main thread.
struct HistoryFeed {
    /// Where one layer's series is placed: over `window` seconds with `slotCount` slots (none: the
    /// layer's default for the window).
    struct LayerSource {
        SharedSeries series = emptySeries();
        double window = 0;
        std::optional<int> slotCount{};
    };

    HistoryRange range = HistoryRange::hour;
    double liveWindow = 120;
    /// Each in-memory series with its saved spans joined in front (the series itself for live).
    std::vector<SharedSeries> joined;
    /// The short range's window in seconds: the live window, 3600 or 86400.
    double span = 0;
    /// The stretches of the hour chart filled from disk (first joined series); none with a long chart.
    std::vector<IndexRange> steps;
    /// The selector's long-range binding; none without a disk model or when it offers no long ranges.
    std::optional<LongChart::RangeBinding> longRange;
    /// Present when a long range is selected for the chart.
    std::optional<LongChart> longChart;
    /// One per entry of `series`: the long chart's series of that id over the long window and slots
    /// when there is a long chart, else the joined series over `span`.
    std::vector<LayerSource> layers;
    /// Whether the in-memory chart (first joined series) holds a gap.
    bool hasGaps = false;

    static HistoryFeed make(HistoryFeedInput input);

    /// Layer `index` placed with `color` and `style` (an empty layer for an index out of range).
    HistoryLayer layer(std::size_t index, AdaptiveColor color, HistoryLayer::Style style) const;

    /// Whether the gap note shows: the long chart's gaps when there is one, else `hasGaps`.
    bool showsGapNote() const;
    /// The footer caption: "<range> ago → now" (localised) without a long chart, else its footer.
    std::string caption() const;
};

/// The caption of a short range: the localised "%@ ago → now" with the range's title in place of %@.
std::string historyCaption(HistoryRange range, double liveWindow);

}  // namespace varnel
