#pragma once

#include <compare>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include "Foundation/Clock.h"
#include "Foundation/Observed.h"
#include "UI/Values/ChartSeries.h"
#include "UI/Values/LongHistoryRange.h"

namespace varnel {

/// What the interface sees of the history kept on disk: whether long ranges can be shown, which
/// long-range charts are open with the series they need, and the long series read back for them.
/// The disk-history bridge writes the flags and the read-back state; the history cards choose a range
/// through `select`. The model reads and writes no files.
///
/// This holds the part the long-range charts use: the availability flags, the requests, the loaded
/// series and the keys being read. Main thread only; every stored property is observed (equal values
/// are stored silently; `loaded` announces every write). Not copyable or movable.
class DiskHistoryViewModel {
public:
    /// One saved series over one long range.
    struct SeriesKey {
        std::string id;
        LongHistoryRange range = LongHistoryRange::sevenDays;
        friend auto operator<=>(const SeriesKey&, const SeriesKey&) = default;
        friend bool operator==(const SeriesKey&, const SeriesKey&) = default;
    };

    /// A series read back for one key: the range's slots, and the date of the oldest data saved for it.
    struct LongSeries {
        SharedSeries series;
        std::optional<Date> firstSaved;
    };

    /// What one open chart asks for: a range and its series, in order.
    struct Request {
        LongHistoryRange range = LongHistoryRange::sevenDays;
        std::vector<std::string> seriesIDs;
        friend bool operator==(const Request&, const Request&) = default;
    };

    using Requests = std::map<std::string, Request, std::less<>>;
    using Loaded = std::map<SeriesKey, LongSeries>;
    using Reading = std::set<SeriesKey>;

    DiskHistoryViewModel() = default;
    DiskHistoryViewModel(const DiskHistoryViewModel&) = delete;
    DiskHistoryViewModel& operator=(const DiskHistoryViewModel&) = delete;

    /// True once the disk-history bridge has connected.
    bool isAvailable() const { return isAvailable_.get(); }
    bool setIsAvailable(bool value) { return isAvailable_.set(value); }
    /// False when the folder of the history cannot be used.
    bool isStorageUsable() const { return isStorageUsable_.get(); }
    bool setIsStorageUsable(bool value) { return isStorageUsable_.set(value); }
    /// Whether history is saved on disk. Writing false (even over false) closes every long-range chart.
    bool isEnabled() const { return isEnabled_.get(); }
    bool setIsEnabled(bool value);

    /// For each open chart showing a long range: that range and the series it needs.
    const Requests& requests() const { return requests_.get(); }
    /// The long series read back so far.
    const Loaded& loaded() const { return loaded_.get(); }
    bool setLoaded(Loaded value) { return loaded_.set(std::move(value)); }
    template <class Edit>
    decltype(auto) modifyLoaded(Edit&& edit) {
        return loaded_.modify(std::forward<Edit>(edit));
    }
    /// The keys whose read from disk is taking a while.
    const Reading& reading() const { return reading_.get(); }
    bool setReading(Reading value) { return reading_.set(std::move(value)); }

    /// Available, storage usable and enabled, read in that order and stopping at the first false.
    bool showsLongRanges() const;
    /// The range the chart `chart` requests; none when long ranges cannot be shown or the chart
    /// requests nothing.
    std::optional<LongHistoryRange> range(std::string_view chart) const;
    /// The loaded entry of (`id`, `range`), or none.
    std::optional<LongSeries> series(std::string_view id, LongHistoryRange range) const;

    /// Records the chart's request for `range` and `seriesIDs`, or removes it for none. Nothing
    /// happens (and nothing is announced) when the chart already requests the same range with the same
    /// ids in the same order, or when none is given for a chart without a request.
    void select(std::optional<LongHistoryRange> range, std::string_view chart,
                std::vector<std::string> seriesIDs);
    /// Removes every request (announced only when there was one).
    void closeCharts();

private:
    Observed<bool> isAvailable_{false};
    Observed<bool> isStorageUsable_{true};
    Observed<bool> isEnabled_{false};
    Observed<Requests> requests_;
    Observed<Loaded, NeverEqual> loaded_;
    Observed<Reading> reading_;
};

}  // namespace varnel
