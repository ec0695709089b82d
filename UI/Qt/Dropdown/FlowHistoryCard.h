#pragma once

#include <QWidget>
#include <functional>
#include "Foundation/Observation.h"
#include "UI/Charts/HistoryChart.h"
#include "UI/Dropdown/FlowHistoryLayers.h"
#include "UI/Values/NetworkUnit.h"

namespace varnel {

class HistoryChartWidget;
class NetworkViewModel;
class DisksViewModel;

/// The history chart of a two-way rate (download over upload, read over write): the upper series as
/// an area in `VNColor.flowIn`, the mirrored one below the axis in `VNColor.flowOut`, 96 points high,
/// an automatic scale never topped below the chart's floor, compact rate labels and full rate
/// read-outs in the unit. Rebuilt on the next event-loop turn after what it read changes. Main thread.
class FlowHistoryCard : public QWidget {
public:
    struct Source {
        std::function<const std::map<HistoryRange, FlowHistory>&()> history;
        std::function<HistoryRange()> range;
        std::function<double()> liveWindow;
        std::function<std::vector<std::string>()> seriesNames;
    };
    FlowHistoryCard(Source source, const FlowHistoryChart& chart, NetworkUnit unit,
                    const DiskHistoryViewModel* disk, QWidget* parent = nullptr);
    ~FlowHistoryCard() override;

    HistoryChartWidget* chartWidget() const noexcept { return chart_; }
    /// The layers drawn.
    const FlowHistoryLayers& layers() const noexcept { return layers_; }
    /// Applies a pending change now.
    void refresh();

private:
    void schedule();
    HistoryChart makeChart() const;

    Source source_;
    const FlowHistoryChart& identity_;
    NetworkUnit unit_;
    const DiskHistoryViewModel* disk_;
    FlowHistoryLayers layers_;
    HistoryChartWidget* chart_ = nullptr;
    Observation observation_;
    bool pending_ = false;
};

/// "Download" over "Upload" of the network model, chart "network".
class NetworkHistoryCard final : public FlowHistoryCard {
public:
    NetworkHistoryCard(const NetworkViewModel& model, NetworkUnit unit, const DiskHistoryViewModel* disk,
                       QWidget* parent = nullptr);
};

/// "Read" over "Write" of the disks model, chart "disks".
class DisksHistoryCard final : public FlowHistoryCard {
public:
    DisksHistoryCard(const DisksViewModel& model, const DiskHistoryViewModel* disk,
                     QWidget* parent = nullptr);
};

}  // namespace varnel
