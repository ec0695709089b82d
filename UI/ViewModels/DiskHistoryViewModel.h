#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "Foundation/Clock.h"
#include "Foundation/Observed.h"
#include "UI/Values/ChartSeries.h"
#include "UI/Values/LongHistoryRange.h"
#include "UI/Values/ModuleKind.h"

namespace varnel {

/// What the interface sees of the history kept on disk in quarter-hour steps, and how it steers
/// it: whether the history can be used and is on, its retention, its size, its write interval, the
/// open long-range charts and the series they need, the long series read back, the saved spans
/// that the ordinary charts join in front of the history in memory, and four actions. The model
/// reads and writes no files; the disk-history bridge installs the actions and fills the results.
///
/// Main thread only. Every stored property is observed: a getter registers the read; a setter
/// stores an equal value silently and announces any other once (`loaded`, `saved` and the actions
/// have no equality and announce every write; `retention` written with its current case does
/// nothing). Writing `isEnabled` false, even when it already is, empties `requests` and `saved`.
class DiskHistoryViewModel {
public:
    /// How many days of saved history are retained; the raw value is the number of days.
    enum class Retention : std::int64_t { sevenDays = 7, thirtyDays = 30 };

    /// The room the saved history takes, or what the size display shows instead. Compared by case
    /// and payload.
    struct Size {
        enum class Case : std::uint8_t { bytes, failed, calculating, nothing, deleting };
        Case kind = Case::nothing;
        /// `bytes`: the bytes taken; `failed`: the bytes a delete left; 0 for the other cases.
        std::int64_t count = 0;

        static constexpr Size bytes(std::int64_t bytes) noexcept { return {Case::bytes, bytes}; }
        static constexpr Size failed(std::int64_t left) noexcept { return {Case::failed, left}; }
        static constexpr Size calculating() noexcept { return {Case::calculating, 0}; }
        static constexpr Size nothing() noexcept { return {Case::nothing, 0}; }
        static constexpr Size deleting() noexcept { return {Case::deleting, 0}; }

        friend bool operator==(const Size&, const Size&) = default;
    };

    /// The spans read back for one series and range, and the date of the oldest data saved for the
    /// series (none when the read gave none).
    struct LongSeries {
        SharedSeries series;
        std::optional<Date> firstSaved;
    };

    /// A history series id ("cpu.user") with a long range.
    struct SeriesKey {
        std::string id;
        LongHistoryRange range = LongHistoryRange::sevenDays;

        friend bool operator==(const SeriesKey&, const SeriesKey&) = default;
        friend auto operator<=>(const SeriesKey&, const SeriesKey&) = default;
    };

    /// One open chart's long range and the series it draws, in order.
    struct Request {
        LongHistoryRange range = LongHistoryRange::sevenDays;
        std::vector<std::string> seriesIDs;

        friend bool operator==(const Request&, const Request&) = default;
    };

    using SetEnabled = std::function<void(bool)>;
    using SetRetention = std::function<void(Retention)>;
    using Action = std::function<void()>;

    /// "gpu.device": the GPU's saved series, which the CPU module's saved spans include.
    static constexpr std::string_view gpuSeriesID = "gpu.device";

    /// The chart id of a module's history card: the kind's stored name.
    static constexpr std::string_view chart(ModuleKind kind) noexcept { return toString(kind); }

    /// The ids of the saved history series behind a module's history chart, in order; empty for
    /// sensors and weather. These are the disk history's own column ids.
    static std::span<const std::string_view> seriesIDs(ModuleKind kind) noexcept;

    /// Every property at its initial value; the actions do nothing.
    DiskHistoryViewModel();
    DiskHistoryViewModel(const DiskHistoryViewModel&) = delete;
    DiskHistoryViewModel& operator=(const DiskHistoryViewModel&) = delete;

    /// True once the disk-history bridge has connected to the model.
    bool isAvailable() const { return isAvailable_.get(); }
    void setIsAvailable(bool value) { isAvailable_.set(value); }

    /// False when the folder that holds the history cannot be used.
    bool isStorageUsable() const { return isStorageUsable_.get(); }
    void setIsStorageUsable(bool value) { isStorageUsable_.set(value); }

    /// Whether history is saved on disk.
    bool isEnabled() const { return isEnabled_.get(); }
    /// Stores the flag; false also empties `requests` and `saved` (each announced only when it held
    /// something), also when the flag was already false.
    void setIsEnabled(bool value);

    Retention retention() const { return retention_.get(); }
    void setRetention(Retention value) { retention_.set(value); }

    /// None until first measured.
    const std::optional<Size>& size() const { return size_.get(); }
    void setSize(std::optional<Size> value) { size_.set(value); }

    /// Seconds between writes of the collected history; NaN never equals anything.
    double writeInterval() const { return writeInterval_.get(); }
    void setWriteInterval(double seconds) { writeInterval_.set(seconds); }

    /// The usual bytes of a full retention period. Nothing in the application fills it yet.
    const std::map<Retention, std::int64_t>& typicalSize() const { return typicalSize_.get(); }
    void setTypicalSize(std::map<Retention, std::int64_t> value) { typicalSize_.set(std::move(value)); }

    /// Per open chart id: its long range and series.
    const std::map<std::string, Request>& requests() const { return requests_.get(); }
    void setRequests(std::map<std::string, Request> value) { requests_.set(std::move(value)); }

    /// The long series read back so far.
    const std::map<SeriesKey, LongSeries>& loaded() const { return loaded_.get(); }
    void setLoaded(std::map<SeriesKey, LongSeries> value) { loaded_.set(std::move(value)); }
    template <class Edit>
    decltype(auto) modifyLoaded(Edit&& edit) {
        return loaded_.modify(std::forward<Edit>(edit));
    }

    /// The series whose read is taking a while.
    const std::set<SeriesKey>& reading() const { return reading_.get(); }
    void setReading(std::set<SeriesKey> value) { reading_.set(std::move(value)); }
    template <class Edit>
    decltype(auto) modifyReading(Edit&& edit) {
        return reading_.modify(std::forward<Edit>(edit));
    }

    /// Per history series id: the spans saved on disk that the live, hour and day charts join in
    /// front of the history in memory.
    const std::map<std::string, SharedSeries>& saved() const { return saved_.get(); }
    void setSaved(std::map<std::string, SharedSeries> value) { saved_.set(std::move(value)); }
    template <class Edit>
    decltype(auto) modifySaved(Edit&& edit) {
        return saved_.modify(std::forward<Edit>(edit));
    }

    /// Asks to switch saving on disk on or off.
    const SetEnabled& setEnabled() const { return setEnabled_.get(); }
    void setSetEnabled(SetEnabled action) { setEnabled_.set(std::move(action)); }
    /// Asks to keep history for the given period.
    const SetRetention& setRetentionAction() const { return setRetention_.get(); }
    void setSetRetentionAction(SetRetention action) { setRetention_.set(std::move(action)); }
    /// Asks to measure the room on disk again.
    const Action& refreshSize() const { return refreshSize_.get(); }
    void setRefreshSize(Action action) { refreshSize_.set(std::move(action)); }
    /// Asks to delete all saved history.
    const Action& deleteAll() const { return deleteAll_.get(); }
    void setDeleteAll(Action action) { deleteAll_.set(std::move(action)); }

    /// True when `isAvailable`, `isStorageUsable` and `isEnabled` all are; reads them in that
    /// order and stops at the first false.
    bool showsLongRanges() const;
    /// The long range of `chart`'s request; none when long ranges are not shown, when there are no
    /// requests, or when the chart has none.
    std::optional<LongHistoryRange> range(std::string_view chart) const;
    /// Every request's range paired with each of its series ids.
    std::set<SeriesKey> wanted() const;
    /// The loaded long series of `id` over `range`, or none.
    std::optional<LongSeries> series(std::string_view id, LongHistoryRange range) const;

    /// Records `chart`'s request for `range` and `seriesIDs`, or removes it when `range` is none.
    /// An equal request, or removing one that is not there, announces nothing.
    void select(std::optional<LongHistoryRange> range, const std::string& chart,
                std::vector<std::string> seriesIDs);
    /// Removes every request; nothing when there is none.
    void closeCharts();

private:
    Observed<bool> isAvailable_{false};
    Observed<bool> isStorageUsable_{true};
    Observed<bool> isEnabled_{false};
    Observed<Retention> retention_{Retention::thirtyDays};
    Observed<std::optional<Size>> size_;
    Observed<double> writeInterval_{1800.0};
    Observed<std::map<Retention, std::int64_t>> typicalSize_;
    Observed<std::map<std::string, Request>> requests_;
    Observed<std::map<SeriesKey, LongSeries>, NeverEqual> loaded_;
    Observed<std::set<SeriesKey>> reading_;
    Observed<std::map<std::string, SharedSeries>, NeverEqual> saved_;
    Observed<SetEnabled> setEnabled_;
    Observed<SetRetention> setRetention_;
    Observed<Action> refreshSize_;
    Observed<Action> deleteAll_;
};

/// The retention of `days` days: 7 or 30; none for any other number.
std::optional<DiskHistoryViewModel::Retention> retentionFromRawValue(std::int64_t days) noexcept;

/// The localised name: "7 days" or "30 days".
std::string title(DiskHistoryViewModel::Retention retention);

}  // namespace varnel
