#pragma once

#include <optional>
#include <string>
#include <vector>
#include "Foundation/Clock.h"
#include "UI/Charts/IndexRange.h"
#include "UI/Dropdown/MetricRowContent.h"
#include "UI/Values/ChartSeries.h"
#include "UI/Values/HistoryRange.h"
#include "UI/Values/SampleHistory.h"

namespace varnel {

class GPUViewModel;
class DiskHistoryViewModel;
struct LongChart;

/// The GPU card's content: header name, ring, figure rows, the charted series and the footer.
struct GPUCardContent {
    /// The GPU's name, shown verbatim after the title; none without one.
    std::optional<std::string> name;
    /// `deviceUtilization` with data, else 0.
    double ringValue = 0;
    /// The percent digits, or "—".
    std::string ringFigure;
    /// "%" with digits, none with the dash.
    std::optional<std::string> ringUnit;
    /// Memory in use; then with performance Frequency, Power and, with a maximum temperature,
    /// Temperature (max). No renderer or tiler use: no Linux driver gives them.
    std::vector<MetricRowContent> rows;
    /// The charted series: the in-memory series of `range` joined with the saved one, or the long
    /// chart's first series. The GPU history needs renderer and tiler use, so it stays empty on
    /// Linux and the card draws no chart of it.
    SharedSeries series = emptySeries();
    /// The span the series is drawn over, in seconds, and the slot count (long charts only).
    double window = 0;
    std::optional<std::int64_t> slotCount;
    /// The saved spans of an hour chart (hover read-out steps); empty for a long chart.
    std::vector<IndexRange> steps;
    /// "Gap: not measured" is shown when the charted series has a gap.
    bool hasGaps = false;
    /// "<range> ago → now", or the long chart's footer.
    std::string caption;

    /// `longChart`: the CPU history card's seven- or thirty-day chart of "gpu.device", when one is
    /// selected.
    static GPUCardContent make(const GPUViewModel& gpu, HistoryRange range, const LongChart* longChart,
                               const DiskHistoryViewModel* disk, Date now);
    /// The same with the long chart read from `disk` for chart "cpu" (as the CPU dropdown shows it).
    static GPUCardContent make(const GPUViewModel& gpu, HistoryRange range, const DiskHistoryViewModel* disk,
                               Date now);
};

/// A power in watts with one decimal in the current locale's grouped style, U+202F and "W"; "—"
/// when absent or not finite.
std::string wattText(std::optional<double> watts);

}  // namespace varnel
