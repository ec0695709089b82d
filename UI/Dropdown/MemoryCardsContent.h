#pragma once

#include <optional>
#include <string>
#include <vector>
#include "UI/Charts/CompositionBar.h"
#include "UI/Dropdown/MetricRowContent.h"

namespace varnel {

class MemoryViewModel;

/// The memory summary card: the share in use, the used-of-total line and the pressure ring.
struct MemorySummaryContent {
    /// Percent digits of used ÷ total (0 when the total is not above 0), or "—" without data.
    std::string hero;
    /// "% in use" with digits, none with the dash.
    std::optional<std::string> heroUnit;
    /// "<used> of <total>", or "—" without data.
    std::string detail;
    /// `pressure` with data, else 0; drawn in the level's colour whatever the value.
    double ringValue = 0;
    AdaptiveColor ringColor{};
    /// The pressure digits, or "—".
    std::string ringFigure;
    std::optional<std::string> ringUnit;
    /// The level's text colour with digits, `VNColor.textSecondary` with the dash.
    AdaptiveColor ringFigureColor{};
    /// The level's title ("Normal", "Elevated", "Critical") with data and a pressure.
    std::optional<std::string> levelTitle;
    AdaptiveColor levelTitleColor{};

    static MemorySummaryContent make(const MemoryViewModel& model);
};

/// The memory breakdown card: the composition bar and the three rows of two figures.
struct MemoryBreakdownContent {
    /// Total bytes and, with data, the app, wired, compressed and cached segments.
    CompositionBar bar;
    /// Apps, Wired, Compressed, Cached, Free, Swap: row by row, left then right.
    std::vector<MetricRowContent> cells;

    static MemoryBreakdownContent make(const MemoryViewModel& model);
};

/// The memory history card's legend: "In use" in the memory colour, then the pressure label in the
/// current level's colour.
std::vector<MetricRowContent> memoryHistoryLegend(const MemoryViewModel& model);

/// The byte text of a memory figure (steps of 1024) in the current locale.
std::string memoryText(double bytes);

}  // namespace varnel
