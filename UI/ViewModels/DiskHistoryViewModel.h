#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>
#include "Foundation/Clock.h"
#include "Foundation/Hash.h"
#include "Foundation/Observed.h"
#include "UI/Values/ChartSeries.h"
#include "UI/Values/LongHistoryRange.h"
#include "UI/Values/ModuleKind.h"
#include "UI/Values/SampleHistory.h"

namespace varnel {

/// The interface's view of the history kept on disk in fifteen-minute steps: whether it can be
/// used and is switched on, how long it is kept, how much room it takes, how often it is written,
/// which long-range charts are open and what they need, the long series read back for them, the
/// saved spans the ordinary charts join in front of the history held in memory, and four actions.
///
/// The model holds state and requests only; it reads and writes no file. The application's
/// disk-history bridge installs the actions (holding itself weakly), mirrors the stored settings
/// and fills `loaded`, `reading` and `saved`; the long-range charts call `select`; the settings
/// section calls the actions. Main thread only.
///
/// Observed properties: equal values are stored silently (NaN always announces); `loaded`,
/// `saved` and the actions announce every write. Not copyable or movable.
class DiskHistoryViewModel {
public:
    /// How many days of saved history are kept. The raw value is the number of days, also the id.
    enum class Retention : std::int64_t { sevenDays = 7, thirtyDays = 30 };

    /// The retention of `days`: 7 or 30; none for any other number.
    static std::optional<Retention> retentionFromRawValue(std::int64_t days) noexcept;
    /// The localised "7 days" or "30 days".
    static std::string title(Retention retention);

    /// The room the saved history takes, or what the size display shows instead. Compared by case
    /// and payload.
    class Size {
    public:
        struct Bytes {
            std::int64_t bytes = 0;
            friend bool operator==(const Bytes&, const Bytes&) = default;
        };
        /// Deleting did not remove everything: `left` bytes remain.
        struct Failed {
            std::int64_t left = 0;
            friend bool operator==(const Failed&, const Failed&) = default;
        };
        struct Calculating {
            friend bool operator==(const Calculating&, const Calculating&) = default;
        };
        struct Nothing {
            friend bool operator==(const Nothing&, const Nothing&) = default;
        };
        struct Deleting {
            friend bool operator==(const Deleting&, const Deleting&) = default;
        };
        using Case = std::variant<Bytes, Failed, Calculating, Nothing, Deleting>;

        Size(Bytes value) : case_(value) {}
        Size(Failed value) : case_(value) {}
        Size(Calculating value) : case_(value) {}
        Size(Nothing value) : case_(value) {}
        Size(Deleting value) : case_(value) {}

        static Size bytes(std::int64_t bytes) { return Bytes{bytes}; }
        static Size failed(std::int64_t left) { return Failed{left}; }
        static Size calculating() { return Calculating{}; }
        static Size nothing() { return Nothing{}; }
        static Size deleting() { return Deleting{}; }

        const Case& value() const noexcept { return case_; }
        friend bool operator==(const Size&, const Size&) = default;

    private:
        Case case_;
    };

    /// One series of the saved history over one long range. Compared and hashed by both fields.
    struct SeriesKey {
        /// A history series id, such as "cpu.user".
        std::string id{};
        LongHistoryRange range = LongHistoryRange::sevenDays;
        friend bool operator==(const SeriesKey&, const SeriesKey&) = default;
    };
    struct SeriesKeyHash {
        std::size_t operator()(const SeriesKey& key) const noexcept { return hashValues(key.id, key.range); }
    };
    using SeriesKeySet = std::unordered_set<SeriesKey, SeriesKeyHash>;

    /// The spans read back for one series and range, and the date of the oldest data saved for
    /// that series (none when the read gave none).
    struct LongSeries {
        SharedSeries series = emptySeries();
        std::optional<Date> firstSaved{};
    };

    /// What an open long-range chart shows: a range and the series it needs, in order.
    struct Request {
        LongHistoryRange range = LongHistoryRange::sevenDays;
        std::vector<std::string> seriesIDs{};
        friend bool operator==(const Request&, const Request&) = default;
    };

    using TypicalSizes = std::map<Retention, std::int64_t>;
    using Requests = std::map<std::string, Request, std::less<>>;
    using Loaded = std::unordered_map<SeriesKey, LongSeries, SeriesKeyHash>;
    using Saved = std::map<std::string, SharedSeries, std::less<>>;

    /// The chart id of a module kind's history card: the kind's stored name ("cpu", "memory" …).
    static std::string chart(ModuleKind kind);
    /// The ids of the saved series behind a module kind's history chart, in order: two for cpu,
    /// memory, network and disks, "battery.charge" for battery, none for sensors and weather.
    static std::span<const std::string_view> seriesIDs(ModuleKind kind) noexcept;
    /// The id of the GPU's saved series.
    static constexpr std::string_view gpuSeriesID = "gpu.device";

    DiskHistoryViewModel() = default;
    DiskHistoryViewModel(const DiskHistoryViewModel&) = delete;
    DiskHistoryViewModel& operator=(const DiskHistoryViewModel&) = delete;

    /// True once the disk-history bridge has connected.
    bool isAvailable() const { return isAvailable_.get(); }
    bool setIsAvailable(bool value) { return isAvailable_.set(value); }

    /// False when the folder holding the history cannot be used, so nothing is saved.
    bool isStorageUsable() const { return isStorageUsable_.get(); }
    bool setIsStorageUsable(bool value) { return isStorageUsable_.set(value); }

    /// Why the folder is refused: a symbolic link, not a folder, another user's, not private and
    /// not repairable, or out of reach.
    enum class StorageRefusal { symbolicLink, notAFolder, otherOwner, notPrivate, unreachable };
    /// The refused folder and why.
    struct StorageProblem {
        StorageRefusal refusal = StorageRefusal::notAFolder;
        std::string folder;
        friend bool operator==(const StorageProblem&, const StorageProblem&) = default;
    };
    /// Why the folder cannot be used; none while it can (or does not exist yet).
    const std::optional<StorageProblem>& storageProblem() const { return storageProblem_.get(); }
    bool setStorageProblem(std::optional<StorageProblem> value) {
        return storageProblem_.set(std::move(value));
    }

    /// A write of the history that failed.
    struct WriteFailure {
        Date at{};
        /// The system's error number; 0 when the folder itself was refused.
        int errorNumber = 0;
        friend bool operator==(const WriteFailure&, const WriteFailure&) = default;
    };
    /// The last write, while it failed; none once a write succeeds again.
    const std::optional<WriteFailure>& lastWriteFailure() const { return lastWriteFailure_.get(); }
    bool setLastWriteFailure(std::optional<WriteFailure> value) {
        return lastWriteFailure_.set(std::move(value));
    }

    /// Whether history is saved on disk (the stored setting).
    bool isEnabled() const { return isEnabled_.get(); }
    /// Stores the setting; after every write, announced or not, a false value closes every
    /// long-range chart (`requests` emptied, announced only when it held requests) and drops the
    /// saved spans (`saved` emptied, announced when it held any), all in one batch. Returns whether
    /// `isEnabled` itself announced.
    bool setIsEnabled(bool value);

    /// The stored setting. (Called without an argument, `setRetention()` is the action below.)
    Retention retention() const { return retention_.get(); }
    bool setRetention(Retention value) { return retention_.set(value); }

    /// None until first measured.
    const std::optional<Size>& size() const { return size_.get(); }
    bool setSize(std::optional<Size> value) { return size_.set(std::move(value)); }

    /// How often the collected history is written, in seconds.
    double writeInterval() const { return writeInterval_.get(); }
    bool setWriteInterval(double value) { return writeInterval_.set(value); }

    /// The usual room a full retention period takes, in bytes. Nothing in the system fills it yet.
    const TypicalSizes& typicalSize() const { return typicalSize_.get(); }
    bool setTypicalSize(TypicalSizes value) { return typicalSize_.set(std::move(value)); }

    /// For each open long-range chart, by chart id: its range and series.
    const Requests& requests() const { return requests_.get(); }
    bool setRequests(Requests value) { return requests_.set(std::move(value)); }

    /// The long series read back so far.
    const Loaded& loaded() const { return loaded_.get(); }
    bool setLoaded(Loaded value) { return loaded_.set(std::move(value)); }
    /// Edits `loaded` in place and announces. Returns what `edit` returns.
    template <class Edit>
    decltype(auto) modifyLoaded(Edit&& edit) {
        return loaded_.modify(std::forward<Edit>(edit));
    }

    /// The series whose read from disk is taking a while.
    const SeriesKeySet& reading() const { return reading_.get(); }
    bool setReading(SeriesKeySet value) { return reading_.set(std::move(value)); }
    /// Edits `reading` in place and announces. Returns what `edit` returns.
    template <class Edit>
    decltype(auto) modifyReading(Edit&& edit) {
        return reading_.modify(std::forward<Edit>(edit));
    }

    /// By history series id: the spans saved on disk that the live, hour and day charts join in
    /// front of the history held in memory.
    const Saved& saved() const { return saved_.get(); }
    bool setSaved(Saved value) { return saved_.set(std::move(value)); }
    /// Edits `saved` in place and announces. Returns what `edit` returns.
    template <class Edit>
    decltype(auto) modifySaved(Edit&& edit) {
        return saved_.modify(std::forward<Edit>(edit));
    }

    /// What the settings page asks of the bridge.
    struct Actions {
        std::function<void(bool)> setEnabled{};
        /// Stores a retention (not the setter of `retention`, which shows the stored one).
        std::function<void(Retention)> setRetention{};
        std::function<void()> refreshSize{};
        std::function<void()> deleteAll{};
    };
    /// The actions, each doing nothing until the bridge installs its own; none of them is empty.
    const Actions& actions() const { return actions_.get(); }
    /// Installs every action at once; an empty one is installed as one that does nothing. Always
    /// announces.
    void setActions(Actions actions);

    /// Records the chart's request for `range` and `seriesIDs`, or removes it for no range. Nothing
    /// happens, and nothing is announced, when the chart already holds an equal request or when it
    /// holds none and none is asked; otherwise `requests` is edited in place and announces.
    void select(std::optional<LongHistoryRange> range, std::string_view chart,
                std::vector<std::string> seriesIDs);
    /// Removes every request; nothing happens when there are none.
    void closeCharts();

    /// Whether the long ranges are offered: `isAvailable`, `isStorageUsable` and `isEnabled`, read
    /// in that order, stopping at the first false.
    bool showsLongRanges() const;
    /// The range requested for `chart`; none when the long ranges are not shown, when there are no
    /// requests or when the chart has none.
    std::optional<LongHistoryRange> range(std::string_view chart) const;
    /// Every requested series with its request's range, once each.
    SeriesKeySet wanted() const;
    /// The long series loaded for `id` over `range`, or none.
    std::optional<LongSeries> series(std::string_view id, LongHistoryRange range) const;

private:
    Observed<bool> isAvailable_{false};
    Observed<bool> isStorageUsable_{true};
    Observed<std::optional<StorageProblem>> storageProblem_;
    Observed<std::optional<WriteFailure>> lastWriteFailure_;
    Observed<bool> isEnabled_{false};
    Observed<Retention> retention_{Retention::thirtyDays};
    Observed<std::optional<Size>> size_;
    Observed<double> writeInterval_{1800};
    Observed<TypicalSizes> typicalSize_;
    Observed<Requests> requests_;
    Observed<Loaded, NeverEqual> loaded_;
    Observed<SeriesKeySet> reading_;
    Observed<Saved, NeverEqual> saved_;
    Observed<Actions, NeverEqual> actions_{Actions{[](bool) {}, [](Retention) {}, [] {}, [] {}}};
};

}  // namespace varnel
