/*
 * Picks what a two-way rate chart draws: a long chart from the disk history when one applies,
 * otherwise the in-memory history of the range with saved spans joined in. The two static charts
 * hold the fixed chart ids, series ids and scale floors.
 */
#include "UI/Dropdown/FlowHistoryLayers.h"

#include "UI/Charts/LongChart.h"
#include "UI/Charts/SavedFill.h"
#include "UI/Values/LongHistoryRange.h"
#include "UI/ViewModels/DiskHistoryViewModel.h"

namespace varnel {

const FlowHistoryChart& FlowHistoryChart::network() {
    static const FlowHistoryChart chart{"network", {"network.in", "network.out"}, 100'000};
    return chart;
}

const FlowHistoryChart& FlowHistoryChart::disks() {
    static const FlowHistoryChart chart{"disks", {"disks.read", "disks.write"}, 1'000'000};
    return chart;
}

FlowHistoryLayers FlowHistoryLayers::make(const std::map<HistoryRange, FlowHistory>& history,
                                          HistoryRange range, double liveWindow,
                                          const DiskHistoryViewModel* disk, const FlowHistoryChart& chart,
                                          Date now) {
    FlowHistoryLayers layers;
    // When LongChart::make gives a chart it takes over: its first and second series become upper
    // and mirrored, window and slots come from its range, and no steps are set.
    if (auto longChart = LongChart::make(disk, chart.chartID, chart.seriesIDs, now)) {
        layers.longChart = std::make_shared<const LongChart>(std::move(*longChart));
        layers.upper = layers.longChart->seriesAt(0);
        layers.mirrored = layers.longChart->seriesAt(1);
        layers.window = static_cast<double>(varnel::window(layers.longChart->range));
        layers.slotCount = varnel::slots(layers.longChart->range);
        layers.hasGaps = layers.upper->hasGaps();
        return layers;
    }
    FlowHistory flows;
    // A range missing from the map leaves flows default-constructed.
    if (auto found = history.find(range); found != history.end()) flows = found->second;
    DiskHistoryViewModel::Saved saved;
    // Saved spans are read only when there is a disk model and the range is not live.
    if (disk != nullptr && range != HistoryRange::live) saved = disk->saved();
    const SavedFill fill(std::move(saved), range, now);
    layers.upper = fill.join(flows.inbound, chart.seriesIDs[0]);
    layers.mirrored = fill.join(flows.outbound, chart.seriesIDs[1]);
    layers.window = varnel::window(range, liveWindow);
    // The hover steps and the gap flag are taken from the upper series alone.
    layers.steps = fill.steps(*layers.upper);
    layers.hasGaps = layers.upper->hasGaps();
    return layers;
}

}  // namespace varnel
