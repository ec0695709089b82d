#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "UI/Charts/HistoryChart.h"
#include "UI/Dropdown/HistoryFeed.h"
#include "UI/Dropdown/RangeSelection.h"
#include "UI/Qt/Dropdown/RefreshSchedule.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

class BatteryViewModel;
class CPUViewModel;
class HistoryCard;
class HistoryChartWidget;
class MemoryViewModel;

/// A module's "History" card fed by `HistoryFeed`: the shared `HistoryCard` around a
/// `HistoryChartWidget`, both rebuilt from the module's series, range and the disk history on the
/// next event-loop turn after anything they read changes. The module supplies the feed's input, the
/// legend and the chart made of the feed. Main thread.
class FedHistoryCard : public QWidget {
public:
    using Legend = std::vector<std::pair<std::string, AdaptiveColor>>;
    struct Recipe {
        /// The feed's input for the moment given (reads the module's model).
        std::function<HistoryFeedInput(Date now)> input;
        HistoryRangeBinding range;
        std::function<Legend()> legend;
        std::function<HistoryChart(const HistoryFeed&)> chart;
    };

    explicit FedHistoryCard(Recipe recipe, QWidget* parent = nullptr);
    ~FedHistoryCard() override;

    HistoryCard* historyCard() const noexcept { return card_; }
    HistoryChartWidget* chartWidget() const noexcept { return chart_; }
    /// The feed drawn now.
    const HistoryFeed& feed() const noexcept { return feed_; }
    /// Applies a pending change now (also run on the next event-loop turn after a change of what
    /// the feed read).
    void refresh();

private:
    void read();

    Recipe recipe_;
    HistoryFeed feed_;
    Legend legend_;
    HistoryCard* card_ = nullptr;
    HistoryChartWidget* chart_ = nullptr;
    RefreshSchedule schedule_{this, [this] { refresh(); }};
};

/// "User" and "System" of the CPU model as areas on a fixed 0 to 1 scale, chart "cpu"; the long
/// chart also requests "gpu.device" when the GPU card is shown.
class CPUHistoryCard final : public FedHistoryCard {
public:
    CPUHistoryCard(CPUViewModel& model, bool showsGPU, DiskHistoryViewModel* disk, QWidget* parent = nullptr);
};

/// "In use" as an area and the pressure as a line in the current level's colour, chart "memory".
class MemoryHistoryCard final : public FedHistoryCard {
public:
    MemoryHistoryCard(MemoryViewModel& model, DiskHistoryViewModel* disk, QWidget* parent = nullptr);
};

/// "Charge" as an area on a fixed 0 to 1 scale, chart "battery".
class BatteryHistoryCard final : public FedHistoryCard {
public:
    BatteryHistoryCard(BatteryViewModel& model, DiskHistoryViewModel* disk, QWidget* parent = nullptr);
};

}  // namespace varnel
