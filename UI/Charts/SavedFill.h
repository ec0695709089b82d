#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>
#include "Foundation/Clock.h"
#include "UI/Charts/IndexRange.h"
#include "UI/Values/ChartSeries.h"
#include "UI/Values/HistoryRange.h"

namespace varnel {

/// Joins saved fifteen-minute spans in front of the live series of one hour or day chart, so the chart
/// shows the part of its window that memory does not hold. A value rebuilt on every redraw; main
/// thread.
class SavedFill {
public:
    /// The saved spans of each history series id ("cpu.user", …), oldest first, each span's time its
    /// start and its value, maximum and minimum the span's mean, maximum and minimum. For the live range
    /// the map is dropped: nothing is ever joined into a live chart.
    SavedFill(std::map<std::string, SharedSeries, std::less<>> saved, HistoryRange range, Date now);

    HistoryRange range() const noexcept { return range_; }
    const std::map<std::string, SharedSeries, std::less<>>& saved() const noexcept { return saved_; }
    Date now() const noexcept { return now_; }

    /// `live` with the saved spans of `id` in front of it, as a `SavedJoin`: an hour chart gets fifteen
    /// one-minute points per span (a flat step), a day chart one point per span; saved points lie
    /// within the chart's window and before the first live sample, and a point without figures ends
    /// them where a hole follows. `live` itself when nothing is joined. `live` must not be null.
    SharedSeries join(const SharedSeries& live, std::string_view id) const;

    /// The slot ranges of the 60-slot hour chart that each saved span of `series` covers (for the hover
    /// read-out, which treats one as a single step): only for the hour range and a `SavedJoin` with
    /// blocks; ranges narrower than two slots are left out, and slots before 0 are cut.
    std::vector<IndexRange> steps(const ChartSeries& series) const;

private:
    std::map<std::string, SharedSeries, std::less<>> saved_;
    HistoryRange range_;
    Date now_;
};

}  // namespace varnel
