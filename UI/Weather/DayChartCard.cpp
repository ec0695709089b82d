/*
 * Works out each graph card of the day panel from the day's steps. make builds the columns first,
 * then derives the title, menu, spoken summary and value range from them. Only when the columns
 * have points, a time range and a domain does it build the chart from dayLayer, adding wind arrow
 * blocks for wind measures; otherwise it sets the note. windArrows, with arrowPositions, places
 * arrows for given blocks over a drawn graph of known size.
 */
#include "UI/Weather/DayChartCard.h"

#include <algorithm>
#include <cmath>
#include "Foundation/LocaleSource.h"
#include "Foundation/WeatherTexts.h"
#include "UI/Values/PaletteColor.h"
#include "UI/Weather/WeatherFormat.h"

namespace varnel {

namespace {

// Signed: negative when to precedes from.
double secondsBetween(Date from, Date to) { return std::chrono::duration<double>(to - from).count(); }

bool isWind(DayMetric metric) { return metric == DayMetric::windSpeed || metric == DayMetric::windGust; }

}  // namespace

DayChartCard DayChartCard::make(DayMetric metric, const Inputs& inputs) {
    DayChartCard card{.metric = metric,
                      .columns = DayColumns(inputs.steps, metric, inputs.day),
                      .title = DayMetrics::cardTitle(metric, inputs.uvIsClearSky),
                      .chart = std::nullopt,
                      .note = {},
                      .summary = {},
                      .range = {},
                      .arrowBlocks = {},
                      .menu = menuRows(metric, inputs.uvIsClearSky, inputs.staticRendering),
                      .menuLabel = {}};
    // Set after the initializer because it needs the title.
    card.menuLabel = weatherFormat("Graph: %@", {card.title});
    card.summary = spokenSummary(metric, card.columns.points, inputs.units);
    std::vector<double> values;
    values.reserve(card.columns.points.size());
    for (const DayColumns::Point& point : card.columns.points)
        values.push_back(point.value);
    // The scale sees every point value, including any that dayLayer later drops for lying outside
    // the time range.
    card.range = DayMetrics::scale(metric, values, inputs.units);
    const std::optional<DateInterval> domain = card.columns.domain();
    if (!card.columns.points.empty() && card.columns.timeRange() && domain) {
        const std::string locale = inputs.locale.value_or(LocaleSource::current().name());
        const WeatherUnits units = inputs.units;
        // The formatter captures metric and units by value, so it does not refer to inputs after
        // make returns.
        card.chart.emplace(
            std::vector{dayLayer(card.columns, metric)}, std::vector<HistoryLayer>{},
            ChartScale::fixed(card.range.bottom, card.range.top), chartHeight,
            [metric, units](double v) { return DayMetrics::text(metric, v, units); },
            HistoryChart::TimeAxis{WeatherFormat::stripTime(domain->start, inputs.timeZoneID, locale),
                                   WeatherFormat::stripTime(domain->end, inputs.timeZoneID, locale)},
            std::vector{card.title}, HistoryChart::Format{}, inputs.timeZoneID, card.columns.slotSteps());
        if (isWind(metric)) card.arrowBlocks = windArrowBlocks(card.columns);
    } else {
        // hasSteps tests the raw steps, so steps that give no point for this measure produce the
        // service's note.
        card.note = emptyNote(inputs.serviceName, !inputs.steps.empty());
    }
    return card;
}

std::string DayChartCard::emptyNote(const std::optional<std::string>& serviceName, bool hasSteps) {
    if (serviceName && hasSteps)
        return weatherFormat("%@ doesn’t give this measure for this place.", {*serviceName});
    return weatherText("No hourly forecast for this day.");
}

std::string DayChartCard::spokenSummary(DayMetric metric, const std::vector<DayColumns::Point>& points,
                                        const WeatherUnits& units) {
    // Without points there is no minimum or maximum to dereference.
    if (points.empty()) return DayMetrics::title(metric);
    // Extremes by value: for values 3, 1, 4 the summary uses the texts of 1 and 4.
    const auto [lowest, highest] = std::ranges::minmax_element(points, {}, &DayColumns::Point::value);
    return weatherFormat("%@: between %@ and %@",
                         {DayMetrics::title(metric), DayMetrics::text(metric, lowest->value, units),
                          DayMetrics::text(metric, highest->value, units)});
}

HistoryLayer DayChartCard::dayLayer(const DayColumns& columns, DayMetric metric) {
    HistoryLayer layer{.values = {},
                       .positions = {},
                       .times = {},
                       .color = color(DayMetrics::tint(metric)),
                       .style = HistoryLayer::Style::area,
                       .columns = 0,
                       .grid = std::nullopt,
                       .endsNow = false,
                       .maxima = {}};
    const std::optional<std::pair<Date, Date>> range = columns.timeRange();
    if (!range) return layer;
    const double length = secondsBetween(range->first, range->second);
    // Also stops on NaN; the positions below divide by length.
    if (!(length > 0)) return layer;
    for (const DayColumns::Point& point : columns.points) {
        if (point.time < range->first || point.time > range->second) continue;
        layer.values.push_back(point.value);
        // Fraction of the range: a point 6 h into a 24 h range gets 0.25.
        layer.positions.push_back(secondsBetween(range->first, point.time) / length);
        layer.times.push_back(point.time);
    }
    const int slots = columns.slotCount();
    // Slots are evenly spaced from 0 to 1: 25 slots give a step of 1/24.
    if (slots > 1) layer.grid = SlotGrid{static_cast<std::size_t>(slots), 1.0 / (slots - 1), length};
    return layer;
}

std::vector<DayChartCard::MenuRow> DayChartCard::menuRows(DayMetric metric, bool uvIsClearSky,
                                                          bool staticRendering) {
    std::vector<MenuRow> rows;
    if (staticRendering) return rows;
    rows.reserve(allDayMetrics.size());
    for (const DayMetric each : allDayMetrics)
        rows.push_back({each, DayMetrics::cardTitle(each, uvIsClearSky), each == metric});
    return rows;
}

std::vector<IndexRange> DayChartCard::windArrowBlocks(const DayColumns& columns) {
    const int slots = columns.slotCount();
    // Integer division: 24 or 25 slots give every third slot, 7 slots every slot.
    const int every = slots < 8 ? 1 : slots / 8;
    std::vector<IndexRange> result;
    for (const IndexRange& block : columns.blocks) {
        // A block of two or more points always gets an arrow; a lone point gets one only when its
        // slot index is a multiple of every.
        if (block.length() >= 2 ||
            columns.slot(columns.points[static_cast<std::size_t>(block.lower)].time) % every == 0)
            result.push_back(block);
    }
    return result;
}

std::vector<double> DayChartCard::arrowPositions(const std::vector<IndexRange>& blocks,
                                                 const std::vector<double>& positions) {
    std::vector<double> result;
    result.reserve(blocks.size());
    // Guards both ends, since blocks and positions come from separate calls.
    const auto inside = [&](int i) { return i >= 0 && static_cast<std::size_t>(i) < positions.size(); };
    for (const IndexRange& block : blocks) {
        const int first = block.lower;
        // upper is exclusive; first and last positions of 0.2 and 0.4 give 0.3.
        const int last = block.upper - 1;
        result.push_back(
            inside(first) && inside(last)
                ? (positions[static_cast<std::size_t>(first)] + positions[static_cast<std::size_t>(last)]) / 2
                : 0.5);
    }
    return result;
}

std::vector<DayChartCard::Arrow> DayChartCard::windArrows(const DayColumns& columns,
                                                          const std::vector<IndexRange>& blocks,
                                                          ChartScale::Fixed range, double width,
                                                          double height) {
    const std::vector<double> xs = arrowPositions(blocks, columns.positions());
    std::vector<Arrow> arrows;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const DayColumns::Point& point = columns.points[static_cast<std::size_t>(blocks[i].lower)];
        // Skipping keeps i aligned with xs, which holds one entry per block.
        if (!point.direction) continue;
        const double span = range.top - range.bottom;
        // The value's place in the range after clamping, 0 at the bottom and 1 at the top.
        const double f =
            span > 0 ? (std::clamp(point.value, range.bottom, range.top) - range.bottom) / span : 0.5;
        // Sits 9 points above the value's height, but never nearer the top than 8: height 96 with
        // f 0.5 gives 39, and f 1 gives 8.
        arrows.push_back({xs[i] * width, std::max(height * (1 - f) - 9, 8.0), *point.direction + 180});
    }
    return arrows;
}

}  // namespace varnel
