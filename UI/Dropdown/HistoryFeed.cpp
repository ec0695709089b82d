/*
 * Gathers what a history card needs for its range: each live series joined with saved spans, the
 * long chart when the disk model reports one, and per-layer sources that layer, showsGapNote and
 * caption later read. Layers come either from the long chart or from the joined series, never from
 * both.
 */
#include "UI/Dropdown/HistoryFeed.h"

#include <algorithm>
#include "Foundation/TextCatalog.h"
#include "UI/Charts/SavedFill.h"
#include "UI/Values/UnicodeText.h"

namespace varnel {

HistoryFeed HistoryFeed::make(HistoryFeedInput input) {
    HistoryFeed feed;
    feed.range = input.range;
    feed.liveWindow = input.liveWindow;

    // The saved spans of the last day join the hour and day charts; SavedFill drops them for live.
    DiskHistoryViewModel::Saved saved =
        input.disk != nullptr ? input.disk->saved() : DiskHistoryViewModel::Saved{};
    const SavedFill fill(std::move(saved), input.range, input.now);
    feed.joined.reserve(input.series.size());
    for (std::size_t i = 0; i < input.series.size(); ++i) {
        const SharedSeries live = input.series[i] ? input.series[i] : emptySeries();
        const std::string_view id = i < input.seriesIDs.size() ? std::string_view(input.seriesIDs[i]) : "";
        // A series without an id, or past the end of the id list, is used as it is, with no saved
        // spans joined.
        feed.joined.push_back(id.empty() ? live : fill.join(live, id));
    }
    feed.span = window(input.range, input.liveWindow);

    feed.longChart = LongChart::make(input.disk, input.chart, input.longSeriesIDs, input.now);
    feed.longRange = LongChart::rangeBinding(input.disk, input.chart, input.longSeriesIDs);
    // The gap flag follows the first series only; with a long chart, showsGapNote asks the chart
    // instead.
    feed.hasGaps = !feed.joined.empty() && feed.joined.front()->hasGaps();

    feed.layers.reserve(feed.joined.size());
    if (feed.longChart) {
        const LongHistoryRange longRange = feed.longChart->range;
        for (std::size_t i = 0; i < feed.joined.size(); ++i) {
            // A layer draws the long series of its own id: its index among the requested ids.
            std::size_t index = input.longSeriesIDs.size();
            if (i < input.seriesIDs.size()) {
                const auto found =
                    std::find(input.longSeriesIDs.begin(), input.longSeriesIDs.end(), input.seriesIDs[i]);
                index = static_cast<std::size_t>(found - input.longSeriesIDs.begin());
            }
            feed.layers.push_back({feed.longChart->seriesAt(index), static_cast<double>(window(longRange)),
                                   static_cast<int>(slots(longRange))});
        }
    } else {
        for (const SharedSeries& series : feed.joined)
            feed.layers.push_back({series, feed.span, std::nullopt});
        // Steps come from the first joined series and are made only without a long chart.
        if (!feed.joined.empty()) feed.steps = fill.steps(*feed.joined.front());
    }
    return feed;
}

HistoryLayer HistoryFeed::layer(std::size_t index, AdaptiveColor color, HistoryLayer::Style style) const {
    // An index past the layers draws an empty series over the feed's span instead of reading out
    // of range.
    if (index >= layers.size()) return HistoryLayer::placed(*emptySeries(), span, std::nullopt, color, style);
    const LayerSource& source = layers[index];
    return HistoryLayer::placed(*source.series, source.window, source.slotCount, color, style);
}

bool HistoryFeed::showsGapNote() const { return longChart ? longChart->hasGaps() : hasGaps; }

std::string HistoryFeed::caption() const {
    return longChart ? longChart->footer() : historyCaption(range, liveWindow);
}

std::string historyCaption(HistoryRange range, double liveWindow) {
    return substituted(
        tr("%@ ago → now", "%@ ago → now", "History card footer: the range shown, «24 h ago → now»."), "%@",
        title(range, liveWindow));
}

}  // namespace varnel
