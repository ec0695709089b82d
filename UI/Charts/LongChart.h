#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "Foundation/Clock.h"
#include "UI/Values/ChartSeries.h"
#include "UI/Values/LongHistoryRange.h"
#include "UI/ViewModels/DiskHistoryViewModel.h"

namespace varnel {

/// A history card's seven- or thirty-day chart, read from the disk-history view model: the selected
/// range, the series read back for the card's series ids, whether a read is running and the moment it
/// is drawn for. Rebuilt on every redraw; main thread.
struct LongChart {
    LongHistoryRange range = LongHistoryRange::sevenDays;
    /// One entry per requested series id, in their order; none while that series is not read back.
    std::vector<std::optional<DiskHistoryViewModel::LongSeries>> series;
    /// Whether a read of any of these series for this range is running.
    bool isReading = false;
    Date now;

    /// None without a view model, and none when it reports no long range selected for `chart` (which
    /// it does unless long ranges can be shown). Otherwise the chart of that range, with the loaded
    /// entry of each id and whether any (id, range) is being read.
    static std::optional<LongChart> make(const DiskHistoryViewModel* disk, std::string_view chart,
                                         std::span<const std::string> seriesIDs, Date now);

    /// The loaded series at `index`; an empty series (which draws no data) when the index is outside
    /// the list or that series is not loaded.
    SharedSeries seriesAt(std::size_t index) const;

    /// True when the list is empty or no entry holds a sample.
    bool isEmpty() const;
    /// True when a loaded series has a gap (the card then shows its gap legend).
    bool hasGaps() const;

    /// "Reading…" while reading; else "No history saved yet" when empty; else none. Localised.
    std::optional<std::string> emptyText() const;

    /// The earliest first saved date of the loaded entries, when it is later than `now` minus the
    /// range's window; none otherwise.
    std::optional<Date> firstSavedInRange() const;

    /// "<day and month> → now" from the first saved date inside the range, else "<7 d|30 d> ago → now".
    /// The date follows the current locale (ICU skeleton "dMMM") in the system's time zone.
    std::string footer() const;
    /// The same, the date in `locale` and the IANA time zone `timeZone` (empty: the system's).
    std::string footer(std::string_view locale, std::string_view timeZone) const;

    /// The range picker's two-way binding: the getter reads `range(of: chart)`, the setter selects the
    /// range (none clears it) for the chart and its series ids.
    struct RangeBinding {
        std::function<std::optional<LongHistoryRange>()> get;
        std::function<void(std::optional<LongHistoryRange>)> set;
    };
    /// None unless `disk` is given and can show long ranges. The binding refers to `disk`, which must
    /// outlive it (the dashboard model keeps it for the application's life).
    static std::optional<RangeBinding> rangeBinding(DiskHistoryViewModel* disk, std::string chart,
                                                    std::vector<std::string> seriesIDs);
};

}  // namespace varnel
