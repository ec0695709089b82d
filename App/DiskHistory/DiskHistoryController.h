#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "App/Launch/LaunchOptions.h"
#include "App/Settings/SettingsKeys.h"
#include "Core/DiskHistory/DiskHistory.h"
#include "Core/DiskHistory/DiskHistoryDirectory.h"
#include "Core/DiskHistory/DiskHistoryReadWorker.h"
#include "Core/DiskHistory/DiskHistoryRetention.h"
#include "Core/DiskHistory/LocalCalendar.h"
#include "Foundation/Clock.h"
#include "Foundation/Defaults.h"
#include "Foundation/Diagnostics.h"

namespace varnel {

class DiskHistoryBridge;
class DiskHistoryViewModel;
class MetricsStore;
class SensorsViewModel;
struct DemandInputs;
struct SamplingConditions;

/// The application's owner of the history kept on disk: decides at launch whether recording is
/// on, where the day files live, how often they are written and whether each write is logged;
/// holds the store exactly while recording is on; keeps the user's recording and retention
/// choices in two defaults keys; expires old day files once per UTC day. Main thread only.
class DiskHistoryController {
public:
    static constexpr std::string_view enabledKey = SettingsKeys::diskHistoryEnabled.name;
    static constexpr std::string_view retentionDaysKey = SettingsKeys::diskHistoryRetentionDays.name;
    static constexpr std::string_view bundleIdentifier = "com.ostrand.VarnelZuvuz";

    /// What the controller reads from outside; the defaults are the real clocks, calendar and
    /// worker, the standard folder and standard error.
    struct Environment {
        std::function<ContinuousInstant()> now = [] { return ContinuousClock::now(); };
        std::function<Date()> wallClock = [] { return std::chrono::system_clock::now(); };
        LocalCalendar calendar;
        std::optional<DiskHistoryReadWorker> worker;  ///< none: the store's own default worker
        /// The history folder of an ordinary run; none: `DiskHistoryDirectory::standard`.
        std::optional<DiskHistoryDirectory> standardDirectory;
        /// Where the flush lines of a measurement run and the folder's and writes' state changes go.
        Diagnostics log;
    };

    /// Builds the controller; touches no file. In a measurement run `defaults` is never read or
    /// written (pass it or not), the folder is `-diskHistoryDirectory` or
    /// "<temp>/Varnel-history-<pid>", the interval `-diskHistoryInterval` or 3600 s, recording is
    /// on only with `-diskHistory YES`, and every write is logged. Otherwise the standard folder,
    /// 3600 s, and recording and retention read from `defaults`. `store` and `home` outlive the
    /// controller.
    DiskHistoryController(const MetricsStore& store, const LaunchOptions& options, Defaults* defaults,
                          Executor& home, Environment environment);
    /// The same with the real environment.
    DiskHistoryController(const MetricsStore& store, const LaunchOptions& options, Defaults* defaults,
                          Executor& home);

    bool isEnabled() const noexcept { return isEnabled_; }
    DiskHistoryRetention retention() const noexcept { return retention_; }
    const DiskHistoryDirectory& directory() const noexcept { return directory_; }
    /// The store; present exactly while recording is on.
    DiskHistory* history() const noexcept { return history_.get(); }
    const MetricsStore& store() const noexcept { return store_; }
    Duration flushInterval() const noexcept { return flushInterval_; }
    bool logsFlushes() const noexcept { return logsFlushes_; }
    /// Where the folder is read, sized and deleted: the store's read worker.
    DiskHistoryReadWorker readWorker() const {
        return environment_.worker ? *environment_.worker : DiskHistoryReadWorker();
    }

    /// Turns recording on (a new, empty store) or off (what is pending is written with the reason
    /// `disabled`, then the store is dropped; the files stay). An unchanged value does nothing.
    void setEnabled(bool enabled);
    /// Changes the retention and expires the folder at once, also while recording is off; that
    /// counts as the day's expiry. An unchanged value does nothing.
    void setRetention(DiskHistoryRetention retention);
    /// Expires the folder at most once per UTC day; nothing in a measurement run without
    /// recording.
    void expireOncePerDay();
    /// Waits, at most `timeout`, until every write handed to the read worker so far has ended,
    /// reports posted back included; true when they ended in time. For the quit: the process must
    /// not end in the middle of the last write, nor while the worker still posts to an executor
    /// that is about to go. Not from the worker's own thread (it would wait out the timeout).
    bool waitForWrites(Duration timeout) const;
    void setSensorUnit(std::function<HistoryUnit(std::string_view)> unit);
    void setExpectedColumns(std::function<std::vector<DiskHistoryFormat::Column>()> columns);

    // The application's steps, one call each.

    /// The sensors whose rows and series the planning below reads: `sensors` outlives the
    /// controller; `sensorsOn` says whether the sensors are on, false once they are gone.
    void setSensors(const SensorsViewModel& sensors, std::function<bool()> sensorsOn);
    /// Connects the interface: the model's settings, actions and chart reads (through a bridge),
    /// the sensor series' units, and the columns every new day file gets. Expires old day files.
    /// Once, from `start()`; `model` outlives the controller.
    void connect(DiskHistoryViewModel& model);
    /// After each batch the store ingested: the day's expiry, the batch collected, a write when due.
    void afterBatch(const SamplingConditions& conditions);
    /// The user went away: what is collected is written (reason away).
    void userWentAway();
    /// The machine is about to sleep: what is collected is written (reason sleep), waiting up to
    /// 2 s for the write, since the machine suspends once this returns.
    void willSleep();
    /// The application quits: what is collected is written (reason quit), waiting up to 2 s since
    /// the write runs on the read worker, which lives on after the event loop; then no read or
    /// size task outlives the store. Last of the steps.
    void willTerminate();
    /// The dropdown opened or closed: its charts' saved reads are cancelled.
    void dropdownChanged();
    /// While history is saved on disk, reads the saved spans of `savedSeriesToRead(inputs)`.
    void loadSavedSpans(const DemandInputs& inputs);
    /// The saved series the open dropdown's hour or day chart and the open sensors history panel
    /// still need: the open module's series (cpu's with the GPU's) while the store's ring for the
    /// shown range is not full, and "sensors." + the panel's row (folded to lower case, as the day
    /// files name it) while the store's ring of that name is not full. None before `connect`.
    std::vector<std::string> savedSeriesToRead(const DemandInputs& inputs) const;
    /// The series every new day file gets a column for: while the sensors are on, each group's
    /// temperature, the fans 0 up to the larger of 2 and the fans known, the power, voltage,
    /// current and GPU frequency series, and the CPU frequency of each known cluster ("P", "M" and
    /// "E" while none is known), each with its unit. (No weather places on this machine.) None
    /// before `connect`.
    std::vector<DiskHistoryFormat::Column> expectedHistoryColumns() const;

    /// The UTC day number of `date`: whole days since 1970-01-01, rounded down.
    static std::int64_t utcDay(Date date) noexcept;
    /// The diagnostic line of one write: "disk history write (<reason>): <bytes> B, <buckets>
    /// buckets, <files> file(s), <ms> ms", the milliseconds with two decimals and a point
    /// whatever the process locale.
    static std::string flushLine(const DiskHistory::Flush& report);
    /// A failure's cause as the log names it: the errno's name and text ("ENOSPC (No space left on
    /// device)"), or "the folder is refused".
    static std::string causeName(const DiskHistoryDirectory::Failure& failure);
    /// The line of a write that began to fail, or failed for another cause: "disk history write to
    /// <folder> failed: <cause>[: <why the folder is refused>]; the quarter hours are kept for the
    /// next write".
    static std::string failureLine(const DiskHistoryDirectory& directory,
                                   const DiskHistoryDirectory::Failure& failure);
    /// "disk history folder <folder> had mode 0755; set to 0700".
    static std::string repairLine(const DiskHistoryDirectory& directory, unsigned mode);
    /// Why a folder is refused, as the log says it: "it is a symbolic link" …
    static std::string_view refusalName(DiskHistoryDirectory::Refusal refusal) noexcept;
    /// The name of a flush reason: "interval", "away", "sleep", "quit" or "disabled".
    static std::string_view reasonName(DiskHistory::Reason reason) noexcept;

private:
    void makeStore();
    /// A store's report: the measurement run's line, a repaired folder, a change of the write
    /// state (one line each, in every run) and the model's last failure.
    void flushed(const DiskHistory& store, const DiskHistory::Flush& report);
    void expire();
    void collectAndFlush(DiskHistory::Reason reason);

    const MetricsStore& store_;
    Executor& home_;
    Environment environment_;
    bool isEnabled_ = false;
    DiskHistoryRetention retention_ = DiskHistoryRetention::thirtyDays;
    DiskHistoryDirectory directory_;
    std::unique_ptr<DiskHistory> history_;
    /// The store last turned off, kept until its final write has reported (see setEnabled).
    std::unique_ptr<DiskHistory> retired_;
    std::function<HistoryUnit(std::string_view)> sensorUnit_ = [](std::string_view) {
        return HistoryUnit::none;
    };
    std::function<std::vector<DiskHistoryFormat::Column>()> expectedColumns_ = [] {
        return std::vector<DiskHistoryFormat::Column>{};
    };
    Defaults* defaults_ = nullptr;
    Duration flushInterval_ = std::chrono::seconds(3600);
    bool logsFlushes_ = false;
    std::optional<std::int64_t> lastExpiryDay_;
    /// The write state last logged: none while writes succeed.
    std::optional<DiskHistoryDirectory::Failure> lastWriteError_;
    std::shared_ptr<DiskHistoryBridge> bridge_;
    DiskHistoryViewModel* model_ = nullptr;
    const SensorsViewModel* sensors_ = nullptr;
    std::function<bool()> sensorsOn_;
};

}  // namespace varnel
