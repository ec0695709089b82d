#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "UI/Charts/HistoryChart.h"
#include "UI/Values/ChartScale.h"
#include "UI/Weather/DayColumns.h"
#include "UI/Weather/DayMetric.h"
#include "Weather/WeatherUnits.h"

namespace varnel {

/// What one graph card of the day panel shows for its measure, worked out from the day's steps: the
/// card title, the graph (or the note when there is nothing to draw), the spoken summary, the wind
/// arrows and the measure menu. Plain values made afresh for each drawing; the measure itself is the
/// panel's. Main thread (the texts follow the current language and locale).
struct DayChartCard {
    /// The graph's height in points.
    static constexpr double chartHeight = 96;
    /// The arrows keep clear of the chart's label column on the trailing side.
    static constexpr double arrowTrailingPadding = 64;

    /// The card's inputs, as the panel hands them.
    struct Inputs {
        std::vector<ForecastStep> steps;
        WeatherUnits units;
        /// The place's zone, as a zone name the system knows ("UTC" when the place's is unknown).
        std::string timeZoneID;
        bool uvIsClearSky = false;
        /// A still rendering: no measure menu.
        bool staticRendering = false;
        std::optional<DateInterval> day;
        std::optional<std::string> serviceName;
        /// The locale of the time axis; none for the current one.
        std::optional<std::string> locale;
    };

    /// One row of the measure menu: the measure, its card title, whether it is the one shown.
    struct MenuRow {
        DayMetric metric;
        std::string title;
        bool checked = false;
        friend bool operator==(const MenuRow&, const MenuRow&) = default;
    };

    /// One wind arrow on the graph: its place in points from the overlay's top leading corner and its
    /// turn in degrees clockwise (the arrow's tip points north unturned).
    struct Arrow {
        double x = 0;
        double y = 0;
        double rotation = 0;
        friend bool operator==(const Arrow&, const Arrow&) = default;
    };

    DayMetric metric;
    DayColumns columns;
    std::string title;
    /// The graph; none when there is nothing to draw (no point, or fewer than two slots).
    std::optional<HistoryChart> chart;
    /// Shown in place of the graph.
    std::string note;
    /// The card's accessible label.
    std::string summary;
    /// The graph's value range, in base units.
    ChartScale::Fixed range;
    /// The blocks that carry a wind arrow (wind measures only).
    std::vector<IndexRange> arrowBlocks;
    /// The measure menu's rows; empty in a still rendering.
    std::vector<MenuRow> menu;
    /// The menu's accessible label: "Graph: " and the card title.
    std::string menuLabel;

    /// The card of `metric` over `inputs`.
    static DayChartCard make(DayMetric metric, const Inputs& inputs);

    /// The note instead of a graph: the service's name and " doesn’t give this measure for this place."
    /// when there is a name and some step; else "No hourly forecast for this day.".
    static std::string emptyNote(const std::optional<std::string>& serviceName, bool hasSteps);
    /// The measure's title, ": between ", the lowest and highest value texts; the title alone without
    /// points.
    static std::string spokenSummary(DayMetric metric, const std::vector<DayColumns::Point>& points,
                                     const WeatherUnits& units);
    /// The area layer of the points within the time range, on its slot grid.
    static HistoryLayer dayLayer(const DayColumns& columns, DayMetric metric);
    /// One row per measure in menu order, the shown one checked; none in a still rendering.
    static std::vector<MenuRow> menuRows(DayMetric metric, bool uvIsClearSky, bool staticRendering);

    /// Every block of two or more points, and every one-point block whose slot is a multiple of
    /// slotCount / 8 (every slot below 8 slots).
    static std::vector<IndexRange> windArrowBlocks(const DayColumns& columns);
    /// The middle of each block's first and last position, 0.5 when either lies outside `positions`.
    static std::vector<double> arrowPositions(const std::vector<IndexRange>& blocks,
                                              const std::vector<double>& positions);
    /// The arrows over a graph of `width` × `height` points for the blocks, each from its block's first
    /// point: none without a direction; at x = position × width, y = max(height × (1 − f) − 9, 8) where
    /// f is the value's place in `range` (0.5 for a range without length), turned by direction + 180.
    static std::vector<Arrow> windArrows(const DayColumns& columns, const std::vector<IndexRange>& blocks,
                                         ChartScale::Fixed range, double width, double height);
};

}  // namespace varnel
