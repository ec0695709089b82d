/*
 * Saves a store's closed data to day files through a disk history on two manual executors, then
 * reads back the chosen series by running both executors until the history's coroutine delivers
 * its result. The continuous clock is fixed at 1 s and the wall clock at now.
 */
#include "App/Sensors/Tests/Support/SavedSpans.h"

#include <optional>

#include "Core/DiskHistory/DiskHistory.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/TaskHandle.h"
#include "Sensors/Access/SensorSeriesID.h"
#include "Sensors/SensorHistoryUnit.h"

namespace varnel {
namespace {

// Writes the awaited result into out, so the caller can poll for it.
Task<void> capture(Task<SavedSlots> task, std::optional<SavedSlots>* out) { *out = co_await std::move(task); }

}  // namespace

SavedSpans saveAndReadSpans(const MetricsStore& store, const std::filesystem::path& folder,
                            const std::vector<std::string>& ids, Date now, Date since) {
    using namespace std::chrono_literals;
    ManualExecutor main;
    ManualExecutor worker;
    DiskHistory history(
        DiskHistoryDirectory(folder), 3600s, DiskHistoryRetention::thirtyDays,
        [] { return ContinuousInstant(1s); }, [now] { return now; }, LocalCalendar(), main,
        DiskHistoryReadWorker(worker));
    history.sensorUnit = sensorHistoryUnit;
    history.collect(store);
    history.flush(DiskHistory::Reason::quit);
    while (worker.runUntilIdle() + main.runUntilIdle() > 0) {
    }

    std::vector<HistorySeriesID> series;
    for (const std::string& id : ids)
        if (const auto valid = HistorySeriesID::fromRawValue(id)) series.push_back(*valid);
    std::optional<SavedSlots> slots;
    TaskHandle handle = spawn(main, capture(history.savedSlots(std::move(series), since), &slots));
    // Stops once the result arrives, or once neither executor has work left; in the second case
    // slots stays empty and an empty map is returned.
    while (!slots && worker.runUntilIdle() + main.runUntilIdle() > 0) {
    }
    SavedSpans spans;
    if (slots)
        for (auto& [id, saved] : *slots)
            spans.emplace(std::string(id.rawValue()), std::move(saved));
    return spans;
}

}  // namespace varnel
