/*
 * Builds series that show saved fifteen-minute spans in front of the live samples of an hour or
 * day chart. join picks a slot length and a number of points per span for the range. It takes the
 * window's end from the live series, or from the clock when that is empty, and keeps the span
 * points that fall in the window and before the first live sample. These are wrapped with the live
 * series in a SavedJoin; an hour join also records which indices each span produced. steps reads
 * those index blocks back and maps them onto the 60 slots of the hour chart.
 */
#include "UI/Charts/SavedFill.h"

#include <cmath>
#include <memory>
#include <utility>
#include "UI/Charts/SavedJoin.h"

namespace varnel {

namespace {

// floor(a / b) for a positive b.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) noexcept {
    const std::int64_t q = a / b;
    // Integer division truncates toward zero, so a negative inexact quotient is lowered by one.
    // For example, -7 / 2 gives -3, and the nonzero remainder turns it into -4.
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

SavedFill::SavedFill(std::map<std::string, SharedSeries, std::less<>> saved, HistoryRange range, Date now)
    : saved_(range == HistoryRange::live ? decltype(saved){} : std::move(saved)), range_(range), now_(now) {}

SharedSeries SavedFill::join(const SharedSeries& live, std::string_view id) const {
    const auto found = saved_.find(id);
    // A missing, null or empty saved series joins nothing.
    if (found == saved_.end() || !found->second || found->second->isEmpty()) return live;
    const ChartSeries& spans = *found->second;

    // Hour: 60-second slots, 15 per span (15 × 60 s is one span), 3600-second window. Day: one
    // 900-second point per span, 86400-second window.
    const bool hour = range_ == HistoryRange::hour;
    const Date::duration t =
        hour ? Date::duration(std::chrono::seconds(60)) : Date::duration(std::chrono::seconds(900));
    const std::size_t per = hour ? 15 : 1;
    const Date::duration window =
        hour ? Date::duration(std::chrono::seconds(3600)) : Date::duration(std::chrono::seconds(86400));

    std::optional<Date> firstLive;
    Date end;
    if (!live->isEmpty()) {
        firstLive = live->time(0);
        end = live->time(live->count() - 1);
    } else {
        const std::int64_t steps = floorDivide(now_.time_since_epoch().count(), t.count());
        // With no live samples, the window ends one slot before the slot holding now. For example,
        // now at 16.7 slots gives steps 16 and an end at slot 15.
        end = Date(t * (steps - 1));
    }
    const Date start = end - window;

    std::vector<SavedJoin::Point> points;
    std::vector<IndexRange> blocks;
    for (std::size_t i = 0; i < spans.count(); ++i) {
        const std::size_t before = points.size();
        const Date spanStart = spans.time(i);
        for (std::size_t j = 0; j < per; ++j) {
            const Date e = spanStart + t * static_cast<std::int64_t>(j);
            // Keeps points in (start, end] and strictly before the first live sample, so saved and
            // live times never overlap.
            if (e > start && e <= end && (!firstLive || e < *firstLive)) {
                points.push_back({e, spans.value(i), spans.maximum(i), spans.minimum(i)});
            }
        }
        if (points.size() > before) {
            // Half-open index range [before, size) of this span's points.
            blocks.push_back({static_cast<int>(before), static_cast<int>(points.size())});
        }
    }
    if (points.empty()) return live;

    const Date last = points.back().time;
    // Adds a point without figures: at the window end when nothing is live, or one slot after the
    // last saved point when more than a slot is empty before the first live sample. For example,
    // with a last point at 10:00, 60-second slots and live data from 10:05, the marker goes at
    // 10:01.
    if (!firstLive && last < end) {
        points.push_back({end, std::nullopt, std::nullopt, std::nullopt});
    } else if (firstLive && last + t < *firstLive) {
        points.push_back({last + t, std::nullopt, std::nullopt, std::nullopt});
    }
    // Day spans make one point each, so they carry no blocks.
    if (per < 2) blocks.clear();
    return std::make_shared<SavedJoin>(std::move(points), std::move(blocks), live);
}

std::vector<IndexRange> SavedFill::steps(const ChartSeries& series) const {
    std::vector<IndexRange> ranges;
    if (range_ != HistoryRange::hour) return ranges;
    const auto* joined = dynamic_cast<const SavedJoin*>(&series);
    if (!joined || joined->blocks().empty() || joined->isEmpty()) return ranges;
    const Date last = joined->time(joined->count() - 1);
    auto minutesBack = [&](std::size_t i) {
        // The series' last point is slot 59; each point's slot is 59 minus its whole minutes back.
        return static_cast<int>(std::round(varnel::seconds(last - joined->time(i)) / 60.0));
    };
    for (const IndexRange& block : joined->blocks()) {
        if (block.length() < 1) continue;
        int from = 59 - minutesBack(static_cast<std::size_t>(block.lower));
        // Exclusive upper slot. For example, a block spanning 20 to 6 minutes back gives slots 39
        // to 54.
        const int to = 59 - minutesBack(static_cast<std::size_t>(block.upper - 1)) + 1;
        if (from < 0) from = 0;
        if (to - from >= 2) ranges.push_back({from, to});
    }
    return ranges;
}

}  // namespace varnel
