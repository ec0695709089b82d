/*
 * Builds the points and time-slot grid of one measure for a day graph, then maps times to slots
 * and 0…1 positions. The constructor fills `points`, `blocks` and `slotLength` from the steps.
 * Every other method derives its result from those fields and `day` through `origin()` and
 * `slotCount()`. `slot()` recomputes the origin on each call, and both `positions()` and
 * `slotSteps()` go through it.
 */
#include "UI/Weather/DayColumns.h"

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

// Signed seconds, negative when `to` is before `from`.
double columnSecondsBetween(Date from, Date to) { return std::chrono::duration<double>(to - from).count(); }

Date plusSeconds(Date date, double seconds) {
    // The cast to `Date::duration` truncates any fraction below the clock's tick.
    return date + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

DayColumns::DayColumns(std::span<const ForecastStep> steps, DayMetric metric,
                       std::optional<DateInterval> shownDay)
    : day(shownDay) {
    // Pointers into `steps`, used only during construction; the points keep copies of the values.
    std::vector<const ForecastStep*> kept;
    for (const ForecastStep& step : steps)
        if (step.hours >= 1) kept.push_back(&step);
    if (kept.empty()) return;
    // The stable sort keeps input order among equal starts, so the step listed first gives the
    // point that the strictly-later check keeps.
    std::ranges::stable_sort(kept, {}, [](const ForecastStep* step) { return step->start; });
    // Taken over all kept steps, including those that give no value for `metric`.
    const int shortest =
        (*std::ranges::min_element(kept, {}, [](const ForecastStep* step) { return step->hours; }))->hours;
    slotLength = std::chrono::seconds(std::int64_t{shortest} * 3600);
    for (const ForecastStep* step : kept) {
        const std::optional<double> value = DayMetrics::value(metric, *step);
        if (!value || !std::isfinite(*value)) continue;
        // A 3-hour step with a 1-hour shortest gives 3 points at start, +1 h and +2 h; a ratio of
        // 1.4 rounds to 1.
        const int count =
            std::max(1, static_cast<int>(std::round(static_cast<double>(step->hours) / shortest)));
        const int first = static_cast<int>(points.size());
        for (int j = 0; j < count; ++j) {
            const Date time = step->start + j * slotLength;
            // A 3-hour step at 00:00 then a 1-hour step at 01:00 gives 00, 01 and 02 from the
            // first step; the second step adds nothing and gets no block.
            if (!points.empty() && points.back().time >= time) continue;
            points.push_back({time, *value, step->windDirection});
        }
        // Only steps that added points get a block, so every block holds at least one index.
        if (static_cast<int>(points.size()) > first)
            blocks.push_back({first, static_cast<int>(points.size())});
    }
}

std::optional<Date> DayColumns::origin() const {
    if (!day) {
        if (points.empty()) return std::nullopt;
        return points.front().time;
    }
    if (points.empty()) return day->start;
    const double length = static_cast<double>(slotLength.count());
    const double d = columnSecondsBetween(day->start, points.front().time);
    // The first point's offset modulo the slot length, in [0, length): day start 00:00, first
    // point 01:30, 3600 s slots gives d = 5400, r = 1800, origin 00:30. A point 30 min before the
    // day start gives the same r.
    double r = d - length * std::floor(d / length);
    if (!std::isfinite(r)) r = 0;
    return plusSeconds(day->start, r);
}

int DayColumns::slotCount() const {
    const double length = static_cast<double>(slotLength.count());
    // A 24-hour day with 3-hour slots gives 8; a 23-hour day with 1-hour slots gives 23.
    if (day)
        return std::max(1, static_cast<int>(std::round(columnSecondsBetween(day->start, day->end) / length)));
    if (points.empty()) return 0;
    // Hourly points from 00:00 to 23:00 give 23 + 1 = 24 slots.
    return static_cast<int>(
               std::round(columnSecondsBetween(points.front().time, points.back().time) / length)) +
           1;
}

std::optional<std::pair<Date, Date>> DayColumns::timeRange() const {
    const std::optional<Date> start = origin();
    const int count = slotCount();
    if (!start || count < 2) return std::nullopt;
    return std::pair{*start, *start + (count - 1) * slotLength};
}

std::optional<DateInterval> DayColumns::domain() const {
    const std::optional<Date> start = origin();
    const int count = slotCount();
    if (!start || count < 1) return std::nullopt;
    return DateInterval{*start, *start + count * slotLength};
}

int DayColumns::slot(Date time) const {
    const std::optional<Date> start = origin();
    // Points outside the grid get slots below 0 or at or past `slotCount()`.
    if (!start) return 0;
    return static_cast<int>(
        std::round(columnSecondsBetween(*start, time) / static_cast<double>(slotLength.count())));
}

std::vector<double> DayColumns::positions() const {
    const int count = slotCount();
    std::vector<double> result;
    // Points outside the grid still get positions, outside 0…1.
    if (count < 1 || count > maximumSlots) return result;
    result.reserve(points.size());
    for (const Point& point : points)
        result.push_back((slot(point.time) + 0.5) / count);
    return result;
}

std::vector<IndexRange> DayColumns::slotSteps() const {
    std::vector<IndexRange> result;
    result.reserve(blocks.size());
    for (const IndexRange& block : blocks)
        result.push_back({slot(points[static_cast<std::size_t>(block.lower)].time),
                          slot(points[static_cast<std::size_t>(block.upper - 1)].time) + 1});
    return result;
}

}  // namespace varnel
