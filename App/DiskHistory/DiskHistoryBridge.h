#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "App/DiskHistory/DiskHistoryController.h"
#include "Core/DiskHistory/LongHistory.h"
#include "Core/DiskHistory/LongHistoryProvider.h"
#include "Foundation/Cancellation.h"
#include "Foundation/Clock.h"
#include "Foundation/Executor.h"
#include "Foundation/Observation.h"
#include "Foundation/TaskHandle.h"
#include "UI/ViewModels/DiskHistoryViewModel.h"

namespace varnel {

/// Connects the disk history controller to the interface's `DiskHistoryViewModel`: installs the
/// model's four actions, mirrors recording and retention, measures and deletes the saved history,
/// reads the long series that open seven- and thirty-day charts want, and the saved quarter hours
/// that the hour and day charts join in front of the history held in memory.
///
/// Every state change happens on `main` (the Qt main executor in the application); file work runs
/// on the store's read worker and resumes on `main`. Results that arrive after their read was
/// cancelled, or after the bridge is gone, change nothing. Create with `make`, which needs a
/// shared owner so that the actions and tasks can hold the bridge weakly. The model and the
/// controller outlive the bridge.
class DiskHistoryBridge : public std::enable_shared_from_this<DiskHistoryBridge> {
public:
    using SeriesKey = DiskHistoryViewModel::SeriesKey;
    using SeriesKeySet = DiskHistoryViewModel::SeriesKeySet;

    /// How long a long read may take before its key is marked as `reading`.
    static constexpr Duration readingMarkDelay = std::chrono::milliseconds(500);

    struct Environment {
        /// The long-history reader; none: the controller's store. Asked only while the
        /// controller has a store.
        std::function<LongHistoryProvider*()> reader;
    };

    /// Builds the bridge and wires the model: the four actions, `writeInterval` (the
    /// controller's flush interval in whole seconds), recording and retention written only where
    /// they differ, then `isAvailable`.
    static std::shared_ptr<DiskHistoryBridge> make(DiskHistoryViewModel& model,
                                                   DiskHistoryController& controller, Executor& main,
                                                   Environment environment = {});
    ~DiskHistoryBridge();
    DiskHistoryBridge(const DiskHistoryBridge&) = delete;
    DiskHistoryBridge& operator=(const DiskHistoryBridge&) = delete;

    /// Starts watching the model's `wanted`: its current value is applied on `main`'s next turn,
    /// and again after each change of the charts' requests.
    void start();
    /// Ends the watch, every long read and every saved-span read.
    void stop();
    /// Ends the saved-span reads, forgets which ids were asked and empties the model's `saved`
    /// (written only when it held some).
    void cancelSavedReads();
    /// Reads the saved quarter hours of the ids not asked for since the last
    /// `cancelSavedReads`, from 24 hours before `since` to now, into the model's `saved`. Does
    /// nothing, and marks nothing as asked, while recording is off. Invalid ids are marked but
    /// never read.
    void loadSaved(const std::vector<std::string>& ids, Date since);

    /// Applies a wanted set at once: cancels the reads and drops the loaded series no longer
    /// wanted, then, while recording is on, starts one read for each valid wanted key that is
    /// neither loaded nor being read.
    void apply(const SeriesKeySet& wanted);

    /// The model's long series for `history`: the slots from the first to the last that holds a
    /// value, in order, the empty ones between kept as gaps (so the chart shows its gap note);
    /// empty when no slot holds a value.
    static DiskHistoryViewModel::LongSeries longSeries(const LongHistory& history);
    /// A chart series over `spans` in order.
    static SharedSeries spanSeries(std::vector<HistorySpan<double>> spans);

    /// Keys whose long read is in flight.
    std::size_t readsInFlight() const noexcept { return reads_.size(); }
    /// Saved-span reads started since the last `cancelSavedReads`.
    std::size_t savedReadsStarted() const noexcept { return savedReads_.size(); }

    DiskHistoryBridge(DiskHistoryViewModel& model, DiskHistoryController& controller, Executor& main,
                      Environment environment);  // through make only (needs a shared owner)

    /// Shows whether the folder can be used, and why not (also at each size request).
    void syncStorage();

private:
    void syncSettings();
    void refreshSize();
    void deleteEverything();
    LongHistoryProvider* reader() const;

    static Task<void> measure(std::weak_ptr<DiskHistoryBridge> bridge, DiskHistoryDirectory directory,
                              DiskHistoryReadWorker worker);
    static Task<void> deleteAndMeasure(std::weak_ptr<DiskHistoryBridge> bridge,
                                       DiskHistoryDirectory directory, DiskHistoryReadWorker worker);
    static Task<void> read(std::weak_ptr<DiskHistoryBridge> bridge, SeriesKey key, HistorySeriesID id);
    static Task<void> markReading(std::weak_ptr<DiskHistoryBridge> bridge, SeriesKey key,
                                  ContinuousInstant deadline, CancellationToken read);
    static Task<void> readSaved(std::weak_ptr<DiskHistoryBridge> bridge, std::vector<HistorySeriesID> ids,
                                Date since);
    void keep(TaskHandle task);
    void scheduleApply();

    DiskHistoryViewModel& model_;
    DiskHistoryController& controller_;
    Executor& main_;
    Environment environment_;
    Observation observation_;
    bool watching_ = false;
    bool applyPosted_ = false;
    std::unordered_map<SeriesKey, TaskHandle, DiskHistoryViewModel::SeriesKeyHash> reads_;
    std::unordered_set<std::string> savedAsked_;
    std::vector<TaskHandle> savedReads_;
    std::vector<TaskHandle> sizeTasks_;
};

}  // namespace varnel
