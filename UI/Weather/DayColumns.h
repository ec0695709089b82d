#pragma once

#include <optional>
#include <span>
#include <vector>
#include "Foundation/Clock.h"
#include "UI/Charts/IndexRange.h"
#include "UI/Weather/DayMetric.h"
#include "Weather/Astronomy/SunDay.h"
#include "Weather/ForecastStep.h"

namespace varnel {

/// The points of one measure over a day's forecast steps and the time slots they stand in. A step
/// longer than the shortest gives one point per slot it covers, all with its value and direction,
/// grouped in one block; a point is kept only when strictly later than the one before, so
/// overlapping steps add nothing twice. The slot grid starts at the day's start shifted to the phase
/// of the first point. A plain value computed afresh for each drawing (some tens of points).
struct DayColumns {
    struct Point {
        Date time;
        /// In the measure's base unit.
        double value = 0;
        /// Degrees, the direction the wind comes from.
        std::optional<double> direction;
        friend bool operator==(const Point&, const Point&) = default;
    };

    /// Above this many slots no positions are computed.
    static constexpr int maximumSlots = 10000;

    std::vector<Point> points;
    /// One half-open range of point indices per step that gave points, in order.
    std::vector<IndexRange> blocks;
    /// The shortest step's length, 3600 s without steps.
    std::chrono::seconds slotLength{3600};
    /// The calendar day shown, in the place's zone; none when not known.
    std::optional<DateInterval> day;

    DayColumns() = default;
    /// The steps of at least one hour sorted by start; those without a finite value for `metric`
    /// give nothing.
    DayColumns(std::span<const ForecastStep> steps, DayMetric metric, std::optional<DateInterval> shownDay);

    /// Where slot 0 begins: the day's start plus the first point's phase in the slot length (the day's
    /// start without points); without a day, the first point's time (none without points).
    std::optional<Date> origin() const;
    /// The day's duration in slots (at least 1); without a day, the slots from the first point to the
    /// last, 0 without points.
    int slotCount() const;
    /// From the origin to the start of the last slot; none below 2 slots.
    std::optional<std::pair<Date, Date>> timeRange() const;
    /// From the origin over every slot; none without slots.
    std::optional<DateInterval> domain() const;
    /// The point's slot: its distance from the origin in slot lengths, rounded (0 without an origin).
    int slot(Date time) const;
    /// Each point's slot centre on a 0…1 axis, (slot + 0.5) / slotCount; empty below 1 slot or above
    /// `maximumSlots`.
    std::vector<double> positions() const;
    /// Each block's slots, from its first point's to its last point's, last included.
    std::vector<IndexRange> slotSteps() const;

    friend bool operator==(const DayColumns&, const DayColumns&) = default;
};

}  // namespace varnel
